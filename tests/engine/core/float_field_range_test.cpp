// Numbers written into float fields (scene files, scenarios) beyond what a float holds are refused,
// never turned into infinity. (Int fields: int_field_range_test.cpp.)
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/reflect.h"

namespace gs::testing {

TEST(FloatFieldRange, FloatFieldsRefuseWhatWouldBecomeInfinity) {
    struct Case {
        double in;
        bool ok;
    } cases[] = {{0.2, true},          {3.4e38, true}, {-3.4e38, true},
                 {1e39, false},        {-1e39, false}, {std::numeric_limits<double>::infinity(), false},
                 {std::nan(""), false}};
    for (const Case& c : cases) {
        float f = 7;
        EXPECT_EQ(detail::Codec<float>::set(f, Value(c.in)), c.ok) << c.in;
        if (c.ok) EXPECT_FLOAT_EQ(f, static_cast<float>(c.in));
        else EXPECT_EQ(f, 7.0f) << c.in;
    }
}

}  // namespace gs::testing
