/*
 * Feeds literal texts to gs::json::parse and to gs::engine::read_json and checks both sides of the
 * contract: what is accepted and how it reads back, and where a refusal is placed. A parse result
 * tests true and holds a value, or tests false and holds an error with message, line, column and
 * offset. Values are then walked with items(), get() and at() and read as text or integers. The
 * tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "engine/core/json_reader.h"
#include "platform/json.h"

namespace {

using namespace std::string_literals;

TEST(JsonReader, AcceptsEveryFormOfTheGrammar) {
    const char* texts[] = {
        "[]",
        "{}",
        " \t\r\n[ ] \n",
        "0",
        "-0",
        "1.5e-3",
        "-12E+2",
        "true",
        "false",
        "null",
        "\"\"",
        R"("\" \\ \/ \b \f \n \r \t \u00e9 \ud83d\ude00")",
        "[1,[2,[3]],{\"a\":{\"b\":null}}]",
        "\"\xc3\xa9\xe2\x82\xac\"",
        "\"a\\u0000b\"",
        "\xef\xbb\xbf[1]",  // a byte order mark before the value
        "[18446744073709551615, -9223372036854775808]",
    };
    for (const char* t : texts) EXPECT_TRUE(gs::json::parse(t)) << t << ": " << gs::json::parse(t).error.message;
}

TEST(JsonReader, RefusesWhatIsNotJsonWithItsPlace) {
    struct Case {
        // A std::string, because some rows hold a NUL byte. As a plain C string "[1]\0junk" would
        // end at the bracket and parse as good JSON.
        std::string text;
        // Both count from 1 and name the place where reading failed, which depends on the error.
        // "[01]" fails at column 3, the digit after a finished 0, but "[1e999]" fails at column 2,
        // where the number that does not fit begins.
        int line, column;
    };
    // The surrogate rows show the same split: a high half alone is refused at column 8, the
    // closing quote found where its low half is needed, while a low half coming first is refused
    // at column 7, its own last digit.
    const Case cases[] = {
        {"", 1, 1},
        {"[1,]", 1, 4},
        {"{\"a\":1,}", 1, 8},
        {"[01]", 1, 3},
        {"[1.]", 1, 4},
        {"[.5]", 1, 2},
        {"[+1]", 1, 2},
        {"[NaN]", 1, 2},
        {"['a']", 1, 2},
        {"{a:1}", 1, 2},
        {"[1]\n x", 2, 2},
        {"[1] [2]", 1, 5},
        {"[1]\0"s, 1, 4},
        {"\"a\0b\""s, 1, 3},
        {"\"tab\there\"", 1, 5},
        {"/* c */ []", 1, 1},
        {"\"\\x41\"", 1, 3},
        {"\"\\ud800\"", 1, 8},
        {"\"\\udc00\\ud800\"", 1, 7},
        {"\"\xff\"", 1, 2},
        {"\"\xc0\xaf\"", 1, 2},
        {"\"\xed\xa0\x80\"", 1, 3},  // where the sequence stops being UTF-8
        {"\"\xe2\x82\"", 1, 3},
        {"{\"k\":1,\"k\":2}", 1, 8},
        {"{\"a\\\"\":1,\"a\\\"\":2}", 1, 10},  // the second key's opening quote, not an escaped one
        {"[1e999]", 1, 2},
        {"[123456789012345678901234567890]", 1, 2},
        {"[18446744073709551616]", 1, 2},
        {"[-9223372036854775809]", 1, 2},
        {"[1]\0junk"s, 1, 4},
        {"[1,\0 2]"s, 1, 4},
        {"[1] // c", 1, 5},
        {"[\"\xc3\xa9\", x]", 1, 7},  // columns count characters
        {"\xef\xbb[1]", 1, 2},
    };
    for (const Case& c : cases) {
        auto r = gs::json::parse(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error.line, c.line) << c.text << ": " << r.error.message;
        EXPECT_EQ(r.error.column, c.column) << c.text << ": " << r.error.message;
        // The message says the same place.
        EXPECT_NE(r.error.message.find("line " + std::to_string(c.line) + ", column " + std::to_string(c.column)),
                  std::string::npos)
            << r.error.message;
    }
}

TEST(JsonReader, ReadsRowsKeysAndValuesAsText) {
    auto r = gs::json::parse(R"([{"b":"x","a":2,"f":0.5,"t":true,"n":null,"o":{"z":[1,"2"]}}, 7])");
    ASSERT_TRUE(r);
    auto rows = r.value->items();
    ASSERT_EQ(rows.size(), 2u);
    // Keys come back in the order they were written, not sorted.
    EXPECT_EQ(rows[0].keys(), (std::vector<std::string>{"b", "a", "f", "t", "n", "o"}));
    EXPECT_EQ(rows[0].get("b")->text(), "x");
    EXPECT_EQ(rows[0].get("a")->text(), "2");
    EXPECT_EQ(rows[0].get("f")->text(), "0.5");
    EXPECT_EQ(rows[0].get("t")->text(), "true");
    // Null reads as empty text, so text() alone cannot tell it from an empty string.
    EXPECT_EQ(rows[0].get("n")->text(), "");
    EXPECT_EQ(rows[0].get("o")->text(), R"({"z":[1,"2"]})");
    EXPECT_FALSE(rows[0].get("B"));
    EXPECT_FALSE(rows[1].get("a"));  // not an object: no keys
    EXPECT_TRUE(rows[1].keys().empty());
    EXPECT_EQ(rows[1].integer(), 7);
    EXPECT_FALSE(r.value->at(2));
    // The escaped NUL stays inside the string, so the expected value needs its length of three,
    // which the s suffix keeps.
    EXPECT_EQ(gs::json::parse("\"a\\u0000b\"").value->string(), "a\0b"s);
    gs::json::Value nothing;
    EXPECT_TRUE(nothing.is_null());
    // 64-bit integers read exactly; integer() holds those int64_t can.
    auto big = gs::json::parse("[18446744073709551615, -9223372036854775808]");
    ASSERT_TRUE(big);
    EXPECT_EQ(big.value->at(0)->text(), "18446744073709551615");
    // 2^64 - 1 is above INT64_MAX, so integer() is empty here although text() still has every
    // digit.
    EXPECT_FALSE(big.value->at(0)->integer());
    EXPECT_EQ(big.value->at(1)->integer(), INT64_MIN);
    EXPECT_EQ(big.value->at(1)->text(), "-9223372036854775808");
}

TEST(JsonReader, OnlyTheProjectsOwnFilesMayHoldComments) {
    const std::string text = "// settings\n{\"b\": 1, /* one */ \"a\": 2}\n";
    nlohmann::json doc;
    gs::json::ParseError e;
    ASSERT_TRUE(gs::engine::read_json(text, gs::engine::JsonComments::Allowed, doc, e)) << e.message;
    EXPECT_EQ(doc, (nlohmann::json{{"a", 2}, {"b", 1}}));
    EXPECT_FALSE(gs::engine::read_json(text, gs::engine::JsonComments::Refused, doc, e));
    // The prefix is exactly 33 characters long. The wording after it is not compared.
    EXPECT_EQ(e.message.substr(0, 33), "parse error at line 1, column 1: ");
    EXPECT_FALSE(gs::json::parse(text));
    // Every other rule is the same for both.
    EXPECT_FALSE(gs::engine::read_json("{\"a\": 1, /* c */\n \"a\": 2}", gs::engine::JsonComments::Allowed, doc, e));
    EXPECT_EQ(e.message, "duplicate key \"a\" at line 2, column 2");
    EXPECT_EQ(doc, (nlohmann::json{{"a", 2}, {"b", 1}})) << "a failed read leaves the document as it was";
}

TEST(JsonReader, ValuesOutliveTheParse) {
    std::optional<gs::json::Value> kept;
    {
        // The result dies with this block before kept is read, so a Value that only pointed into
        // it would dangle.
        auto r = gs::json::parse(R"({"k":["deep"]})");
        kept = r.value->get("k")->at(0);
    }
    EXPECT_EQ(kept->text(), "deep");
}

TEST(JsonReader, NestingIsBoundedAndFailsCleanly) {
    const int limit = gs::json::max_depth();
    // The limit itself is still accepted. The loop below starts one level past it.
    EXPECT_TRUE(gs::json::parse(std::string(limit, '[') + std::string(limit, ']')));
    for (int depth : {limit + 1, 1'000'000}) {
        auto r = gs::json::parse(std::string(depth, '[') + std::string(depth, ']'));
        EXPECT_FALSE(r) << depth;
        EXPECT_NE(r.error.message.find("nested deeper than " + std::to_string(limit) + " levels"), std::string::npos)
            << r.error.message;
    }
    // This text is already wrong at its second brace, where a key must stand, so only the refusal
    // is checked and not the depth message.
    EXPECT_FALSE(gs::json::parse(std::string(1'000'000, '{')));
}

TEST(JsonReader, ReadsAOneMebibyteBody) {
    std::string body = "[";
    int rows = 0;
    // The size is tested before each row, so the body ends slightly over 2^20 bytes and rows holds
    // the number written.
    while (body.size() < (1u << 20)) {
        if (rows) body += ',';
        body += R"({"bundleIdentifier":"org.example.game)" + std::to_string(rows) + R"(","Version":"1.0"})";
        ++rows;
    }
    body += "]";
    auto r = gs::json::parse(body);
    ASSERT_TRUE(r);
    ASSERT_EQ(r.value->size(), static_cast<size_t>(rows));
    EXPECT_EQ(r.value->at(rows - 1)->get("bundleIdentifier")->text(), "org.example.game" + std::to_string(rows - 1));
    body.back() = ',';  // the same body cut short is an error at its very end
    auto bad = gs::json::parse(body);
    ASSERT_FALSE(bad);
    // Replacing the last bracket keeps the size, so the comma sits at size - 1 and the error may
    // be there or just past it.
    EXPECT_GE(bad.error.offset, body.size() - 1);
}

}  // namespace
