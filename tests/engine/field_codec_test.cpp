// Numbers written into int and float fields (scene files, scenarios) outside what the field can hold
// are refused, never converted: the conversion itself would be undefined.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/reflect.h"

namespace gs::testing {

TEST(FieldCodec, IntFieldsTakeOnlyWholeNumbersInRange) {
    struct Case {
        double in;
        bool ok;
    } cases[] = {{0, true},       {-2147483648.0, true}, {2147483647.0, true}, {2147483648.0, false},
                 {-2147483649.0, false}, {1e300, false}, {-1e300, false},     {2.5, false},
                 {std::numeric_limits<double>::infinity(), false}, {std::nan(""), false}};
    for (const Case& c : cases) {
        int i = 7;
        EXPECT_EQ(detail::Codec<int>::set(i, Value(c.in)), c.ok) << c.in;
        if (c.ok) EXPECT_EQ(i, static_cast<int>(c.in));
        else EXPECT_EQ(i, 7) << "a refused value leaves the field alone: " << c.in;
    }
}

TEST(FieldCodec, FloatFieldsRefuseWhatWouldBecomeInfinity) {
    struct Case {
        double in;
        bool ok;
    } cases[] = {{0.2, true}, {3.4e38, true}, {-3.4e38, true}, {1e39, false}, {-1e39, false},
                 {std::numeric_limits<double>::infinity(), false}, {std::nan(""), false}};
    for (const Case& c : cases) {
        float f = 7;
        EXPECT_EQ(detail::Codec<float>::set(f, Value(c.in)), c.ok) << c.in;
        if (c.ok) EXPECT_FLOAT_EQ(f, static_cast<float>(c.in));
        else EXPECT_EQ(f, 7.0f) << c.in;
    }
}

}  // namespace gs::testing
