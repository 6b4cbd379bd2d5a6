#pragma once
// A strict, read-only JSON reader for text from outside (servers, files a user gives): the one the
// engine reads its own files with, without their comments. A text that is not one valid JSON
// value, with nothing after it, is a parse failure with its line and column.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gs::json {

enum class Kind { Null, Bool, Integer, Real, String, Array, Object };

/// A value inside a parsed document; it keeps the document alive, so it may outlive the parse.
class Value {
public:
    Kind kind() const;
    bool is_null() const { return kind() == Kind::Null; }
    bool is_object() const { return kind() == Kind::Object; }
    bool is_array() const { return kind() == Kind::Array; }
    bool is_string() const { return kind() == Kind::String; }
    bool is_number() const { return kind() == Kind::Integer || kind() == Kind::Real; }

    /// Elements of an array, members of an object; 0 for anything else.
    size_t size() const;
    /// The array element at `index`; nullopt past the end or when this is not an array.
    std::optional<Value> at(size_t index) const;
    /// The member named `key`; nullopt when absent or when this is not an object.
    std::optional<Value> get(std::string_view key) const;
    /// An object's member names in the order of the text; empty for anything else.
    std::vector<std::string> keys() const;
    /// An array's elements in order; empty for anything else.
    std::vector<Value> items() const;

    /// A string's text (may hold NUL bytes); nullopt for anything else.
    std::optional<std::string> string() const;
    /// A number as a double (integers beyond 2^53 are rounded); nullopt for anything else.
    std::optional<double> number() const;
    /// An integer within int64_t; nullopt for larger ones (up to 2^64 - 1 are read), reals and
    /// anything else.
    std::optional<int64_t> integer() const;
    std::optional<bool> boolean() const;

    /// The value in its text form: a string as it is, a number in its shortest decimal form,
    /// true/false, "" for null, arrays and objects as compact JSON.
    std::string text() const;

private:
    friend struct ValueAccess;
    std::shared_ptr<void> doc_;
    const void* node_ = nullptr;
};

struct ParseError {
    std::string message;  // what and where: "parse error at line L, column C: ..." or "... at line L, column C"
    int line = 0;         // from 1
    int column = 0;       // from 1, in characters
    size_t offset = 0;    // bytes from the start
};

/// Either a value or the reason the text is not JSON.
struct ParseResult {
    std::optional<Value> value;
    ParseError error;
    explicit operator bool() const { return value.has_value(); }
};

/// Parses one JSON value (any kind at the top; a leading UTF-8 byte order mark is skipped). Rejects
/// comments, duplicate object keys, invalid UTF-8, lone surrogates, nesting deeper than
/// `max_depth()`, integers beyond 64 bits, numbers a double cannot hold, raw NUL bytes (a string
/// holds one as \u0000) and any byte after the value but whitespace. Time grows as n log n at most.
ParseResult parse(std::string_view text);

/// The deepest nesting of arrays and objects that parse() accepts.
int max_depth();

}  // namespace gs::json
