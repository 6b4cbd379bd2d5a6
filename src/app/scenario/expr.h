#pragma once
// The scenario language below its commands: the words of a line, literal values, expressions that
// name a value in the running game, and how two values compare. Parsing needs no engine, so a
// whole script is checked before its first frame; evaluation reads the running game.
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/reflect.h"
#include "platform/time.h"

namespace gs::scenario {

/// A bad line: the message goes after "FILE:LINE: ".
struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
[[noreturn]] void fail(const std::string& message);

// ---- words -----------------------------------------------------------------------------------

/// The words of a line: a "quoted text" or a [bracketed list] is one word, '#' starts a comment.
std::vector<std::string> tokenize(std::string_view line);
/// A quoted word without its quotes and escapes; any other word as written.
std::string text_arg(const std::string& word);

// ---- numbers ---------------------------------------------------------------------------------

/// A number word ("3", "-0.5", "1e-3"); nothing when the word is not one; fails when it is one but
/// lies beyond a double.
std::optional<double> number_word(const std::string& word);
/// A number word, failing with "WHAT takes a number" otherwise.
double number_arg(const std::string& word, const std::string& what);
/// Range-checked conversions: each fails, naming `what`, instead of wrapping or saturating.
Ticks seconds_to_ticks(double seconds, const std::string& what);
int64_t whole_number(double d, int64_t lo, int64_t hi, const std::string& what);
float float_number(double d, const std::string& what);
Ticks add_ticks(Ticks a, Ticks b, const std::string& what);

// ---- expressions -----------------------------------------------------------------------------

struct Segment {
    std::string name;  // a field or property; empty for an index
    size_t index = 0;
};

struct Expr {
    std::string root;  // a built-in root, a type name or /Path[:Type]
    std::vector<Segment> path;
};

/// Parses and checks an expression: a known root (a built-in, a registered type, a well-formed
/// path) followed by names and in-range indexes.
Expr parse_expr(const std::string& text);
/// Checks a value word without a game: a literal, or a well-formed expression.
void check_value(const std::string& word);
/// A literal value (number, truth, text, null, [x, y, z], [r, g, b, a]); nothing for an expression.
std::optional<Value> literal(const std::string& word);

/// A named place in the game: its value, and how to write it (when it can be written).
struct Place {
    Value value;
    std::function<void(const Value&)> write;  // fails with ScriptError
};

Place eval(const std::string& text);
/// A literal, or the value of an expression.
Value value_of(const std::string& word);
/// Fails unless `v` fits a field or argument of kind `kind` without a cast out of range.
void check_fits(ValueKind kind, const Value& v, const std::string& what);

// ---- comparisons -----------------------------------------------------------------------------

/// Fails unless `op` is one of == != < <= > >=.
void check_comparison(const std::string& op);
bool equal(const Value& a, const Value& b);

struct Comparison {
    bool ok;
    std::string wanted, actual;
};
Comparison compare(const std::string& expr, const std::string& op, const std::string& value);

}  // namespace gs::scenario
