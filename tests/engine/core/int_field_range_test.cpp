// An int field or argument given a number outside the int range (a scenario's `set`, a button's
// argument) refuses it instead of casting it.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/reflect.h"

namespace gs {
namespace {

TEST(IntFieldRange, NumbersOutsideTheIntRangeAreRefused) {
    struct Case {
        const char* what;
        Value value;
        bool accepted;
        int result;
    } cases[] = {
        {"largest int", Value(2147483647.0), true, 2147483647},
        {"smallest int", Value(-2147483648.0), true, -2147483647 - 1},
        {"whole number", Value(int64_t(7)), true, 7},
        {"one above", Value(2147483648.0), false, 0},
        {"one below", Value(-2147483649.0), false, 0},
        {"far above", Value(1e300), false, 0},
        {"wide integer", Value(int64_t(1) << 40), false, 0},
        {"not a number", Value(std::nan("")), false, 0},
        {"fraction", Value(2.5), false, 0},
    };
    for (const Case& c : cases) {
        int out = 0;
        EXPECT_EQ(detail::Codec<int>::set(out, c.value), c.accepted) << c.what;
        EXPECT_EQ(out, c.result) << c.what;
    }
}

}  // namespace
}  // namespace gs
