// The text of numbers without floating-point charconv (the browser build's way) must be the very
// text std::to_chars gives, or logs and scene values would read differently in the browser.
#include "engine/core/shortest_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace gs::engine {
namespace {

// The reference text. The template keeps the type, which matters because the shortest text depends
// on it: 0.2f is "0.2" as a float, but needs many more digits once widened to double.
template <typename T>
std::string standard(T v) {
    char buf[64];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}
template <typename T>
std::string portable(T v) {
    char buf[64];
    // The function returns the end of what it wrote, so the string is built from the two pointers
    // and needs no terminator.
    return std::string(buf, detail::portable_shortest_chars(buf, buf + sizeof buf, v));
}

TEST(ShortestText, PortableTextIsToCharsTextForDoubles) {
    // Picked for the edges: signed zero, infinities, the smallest and largest doubles, and sizes
    // around the change of notation. 1e5 becomes "1e+05" because that is shorter than "100000".
    const double cases[] = {0.5,
                            1,
                            2.5,
                            -0.0,
                            0.1,
                            0.2,
                            1.0 / 3,
                            100,
                            1e5,
                            123456789,
                            1e15,
                            1e16,
                            1e21,
                            1e22,
                            1.5e-7,
                            0.0001,
                            0.00001,
                            1e-300,
                            5e-324,
                            1.7976931348623157e308,
                            -42.125,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            9007199254740993.0,
                            0.30000000000000004};
    for (double v : cases) EXPECT_EQ(portable(v), standard(v)) << "for " << standard(v);
    std::mt19937_64 rng(7);
    for (int i = 0; i < 20000; ++i) {
        // A fraction scaled by a power of two from -80 to 80 spreads the values over many
        // magnitudes, which a plain uniform draw would not.
        const double v = std::ldexp(std::uniform_real_distribution<double>(-1, 1)(rng),
                                    std::uniform_int_distribution<int>(-80, 80)(rng));
        ASSERT_EQ(portable(v), standard(v));
    }
}

TEST(ShortestText, PortableTextIsToCharsTextForFloats) {
    // 16777217 has no float of its own and rounds to 16777216, and 1e-45f is the smallest float
    // above zero.
    const float cases[] = {0.2f, 0.1f, 1.0f / 3, 16777217.0f, 3.4028235e38f, 1e-45f, 60.0f, 0.016666668f, -7.5f};
    for (float v : cases) EXPECT_EQ(portable(v), standard(v)) << "for " << standard(v);
    std::mt19937 rng(11);
    for (int i = 0; i < 20000; ++i) {
        const float v = std::ldexp(std::uniform_real_distribution<float>(-1, 1)(rng),
                                   std::uniform_int_distribution<int>(-40, 40)(rng));
        ASSERT_EQ(portable(v), standard(v));
    }
}

TEST(ShortestText, PortableReadingTakesWhatFromCharsTakes) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // The whole text has to be the number, so "1x" is refused. A leading plus or space is refused
    // too, although strtod would take both.
    const Case cases[] = {{"0.5", true, 0.5}, {"1e+20", true, 1e20}, {"-2.5", true, -2.5}, {"+1", false, 0},
                          {" 1", false, 0},   {"1x", false, 0},      {"", false, 0}};
    for (const Case& c : cases) {
        double d = 0;
        EXPECT_EQ(detail::portable_read_double(c.text, d), c.ok) << c.text;
        // After a refusal the content of d is left open, so only accepted texts compare it.
        if (c.ok) {
            EXPECT_EQ(d, c.value) << c.text;
        }
    }
}

}  // namespace
}  // namespace gs::engine
