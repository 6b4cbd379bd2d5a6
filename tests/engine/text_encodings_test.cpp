// The one percent-encoder and the one UTF-8 check and decoder, case by case.
#include <gtest/gtest.h>

#include <string>

#include "platform/utf8.h"
#include "platform/web.h"

namespace {

using namespace std::string_literals;

TEST(PercentEncode, KeepsOnlyTheUnreservedBytesAndWritesEveryOtherAsUpperCaseHex) {
    struct Case {
        // Both are std::string and not const char*, so that the row with an embedded NUL keeps all
        // three of its bytes; a C string would end after the first.
        std::string text, encoded;
    } cases[] = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {" ", "%20"},
        {"+", "%2B"},  // a bare '+' in a query reads as a space
        {"a b+c", "a%20b%2Bc"},
        {"&", "%26"},
        {"=", "%3D"},
        {"%", "%25"},
        {"%41", "%2541"},  // already encoded text is encoded again, never passed through
        {"/?#[]@", "%2F%3F%23%5B%5D%40"},
        {"!$'()*,;", "%21%24%27%28%29%2A%2C%3B"},
        {"\t\n\r\x7f", "%09%0A%0D%7F"},
        {"a\0b"s, "a%00b"},
        {"\xc3\xa9\xe2\x82\xac", "%C3%A9%E2%82%AC"},  // é €, byte by byte
        {"\x80\xab\xff", "%80%AB%FF"},                // not UTF-8: still each byte
    };
    for (const Case& c : cases) EXPECT_EQ(gs::web::percent_encode(c.text), c.encoded) << c.text;
}

// The rows sit on both sides of each limit. C2 80 is the smallest two-byte character, U+0080,
// while C1 BF would spell U+007F, which fits in one byte and is therefore refused as overlong. In
// the same way ED 9F BF is U+D7FF and passes, and ED A0 80 would be U+D800, the first surrogate,
// and fails.
TEST(Utf8, AcceptsWellFormedTextAndNamesTheFirstByteThatIsNot) {
    constexpr size_t kNone = std::string_view::npos;
    struct Case {
        const char* what;
        std::string bytes;
        // The offset is where the ill-formed sequence starts, not where it breaks off: "a\xe2\x82"
        // gives 1, the lead byte, although the text only runs out after offset 2.
        size_t invalid_at;
        char32_t first;  // decode() at byte 0; 0 when that byte starts nothing well-formed
        // A byte that starts nothing well-formed still has length 1, so a caller that steps by the
        // length always moves on.
        size_t first_length;
    } cases[] = {
        {"empty", "", kNone, 0, 0},
        {"ASCII", "abc", kNone, U'a', 1},
        {"NUL is U+0000", "\0x"s, kNone, 0, 1},
        {"two bytes", "\xc3\xa9", kNone, U'\u00e9', 2},
        {"three bytes", "\xe2\x82\xac", kNone, U'\u20ac', 3},
        {"four bytes", "\xf0\x9f\x92\xa5", kNone, U'\U0001f4a5', 4},
        {"U+0080", "\xc2\x80", kNone, 0x80, 2},
        {"U+0800", "\xe0\xa0\x80", kNone, 0x800, 3},
        {"U+10000", "\xf0\x90\x80\x80", kNone, 0x10000, 4},
        {"just below the surrogates", "\xed\x9f\xbf", kNone, 0xd7ff, 3},
        {"just above them", "\xee\x80\x80", kNone, 0xe000, 3},
        {"U+FFFF", "\xef\xbf\xbf", kNone, 0xffff, 3},
        {"U+10FFFF, the last", "\xf4\x8f\xbf\xbf", kNone, 0x10ffff, 4},
        {"a lone continuation byte", "\x80", 0, 0, 1},
        {"overlong '/' in two", "\xc0\xaf", 0, 0, 1},
        {"overlong in two, C1", "\xc1\xbf", 0, 0, 1},
        {"overlong in three", "\xe0\x80\xaf", 0, 0, 1},
        {"overlong in four", "\xf0\x80\x80\xaf", 0, 0, 1},
        {"a high surrogate", "\xed\xa0\x80", 0, 0, 1},
        {"a low surrogate", "\xed\xbf\xbf", 0, 0, 1},
        {"past U+10FFFF", "\xf4\x90\x80\x80", 0, 0, 1},
        {"a lead past F4", "\xf5\x80\x80\x80", 0, 0, 1},
        {"five-byte lead", "\xf8\x88\x80\x80\x80", 0, 0, 1},
        {"FE and FF", "\xfe\xff", 0, 0, 1},
        {"cut short at the end", "a\xe2\x82", 1, U'a', 1},
        {"four cut to three", "\xf0\x9f\x92", 0, 0, 1},
        {"a continuation missing", "\xe2\x28\xa1", 0, 0, 1},
        {"ASCII where a continuation belongs", "\xc3(", 0, 0, 1},
        {"later in the text", "ok\xc3\xa9\xff", 4, U'o', 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(gs::utf8::invalid_at(c.bytes), c.invalid_at);
        EXPECT_EQ(gs::utf8::valid(c.bytes), c.invalid_at == kNone);
        // Empty text has no byte 0 to decode, so the zeros in its row are never compared.
        if (c.bytes.empty()) continue;
        gs::utf8::Decoded d = gs::utf8::decode(c.bytes, 0);
        // A code point of 0 has two meanings in the table, a failed decode or a real NUL, and the
        // first byte tells them apart: "\0x" is valid with code point 0, "\x80" is invalid with
        // code point 0.
        EXPECT_EQ(d.valid, c.first != 0 || c.bytes[0] == '\0');
        EXPECT_EQ(d.code_point, c.first);
        EXPECT_EQ(d.length, c.first_length);
    }
}

TEST(Utf8, DecodingWalksTextOneCharacterAtATimeAndStepsOverABadByteAlone) {
    const std::string text = "a\xc3\xa9\xff\xe2\x82\xac\xf0\x9f\x92\xa5";
    std::u32string seen;
    // The loop has no step of its own and ends only because every decode gives a length of at
    // least 1. Here i goes 0, 1, 3, 4, 7 and stops at 11, the size of the text.
    for (size_t i = 0; i < text.size();) {
        gs::utf8::Decoded d = gs::utf8::decode(text, i);
        // The '?' is this test's own mark for a bad byte; decode itself reports code point 0
        // there, which could be taken for a NUL.
        seen += d.valid ? d.code_point : U'?';
        i += d.length;
    }
    EXPECT_EQ(seen, U"a\u00e9?\u20ac\U0001f4a5");
    // A bad byte's decode never claims the bytes after it: a cut-short sequence before ASCII
    // gives the ASCII back.
    EXPECT_EQ(gs::utf8::decode("\xe2\x82z", 1).length, 1u);
    // Index 2 is where a walk lands after stepping over the stray continuation byte at 1 by its
    // length of 1.
    EXPECT_EQ(gs::utf8::decode("\xe2\x82z", 2).code_point, U'z');
}

}  // namespace
