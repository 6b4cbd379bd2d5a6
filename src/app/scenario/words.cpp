// The words of a scenario line and the numbers in them, each range-checked where it is converted.
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "app/scenario/expr.h"
#include "platform/log.h"

namespace gs::scenario {

// Cuts a script line into words and turns number words into doubles, ticks, integers and floats,
// reporting bad input by throwing ScriptError through fail(). tokenize() leaves quotes and escapes
// in its words, so that later code can still tell "3" in quotes from a bare 3; text_arg() strips
// them when the text itself is wanted. number_word() does the number parsing, and the conversions
// after it take its double and check the range before they cast or add. Nothing here keeps state
// or needs an engine.
void fail(const std::string& message) { throw ScriptError(message); }

// ---- words -----------------------------------------------------------------------------------

std::vector<std::string> tokenize(std::string_view line) {
    std::vector<std::string> out;
    size_t i = 0;
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (i < line.size()) {
        char c = line[i];
        if (space(c)) {
            ++i;
            continue;
        }
        // Only reached at the start of a word, so a#b stays one word while a #b ends after a.
        if (c == '#') break;
        std::string tok;
        if (c == '"') {
            tok += c;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                tok += d;
                // The escaped character is taken here along with its backslash, so \" does not
                // close the text. Both are kept for unquote() to decode.
                if (d == '\\' && i < line.size()) {
                    tok += line[i++];
                    continue;
                }
                if (d == '"') {
                    closed = true;
                    break;
                }
            }
            if (!closed) fail("unterminated text: " + tok);
        } else {
            int depth = 0;
            // Spaces end a word only outside brackets: [0, 1] x gives the words [0, 1] and x. A
            // list left open runs to the end of the line without failing here.
            while (i < line.size() && (depth > 0 || !space(line[i]))) {
                if (line[i] == '[') ++depth;
                if (line[i] == ']') --depth;
                // Brackets and spaces between these quotes are copied without touching depth.
                // Backslash has no special meaning here, unlike in a word that starts with a
                // quote.
                if (line[i] == '"') {  // a quoted part inside (a key with spaces)
                    tok += line[i++];
                    while (i < line.size() && line[i] != '"') tok += line[i++];
                    if (i < line.size()) tok += line[i++];
                    continue;
                }
                tok += line[i++];
            }
        }
        out.push_back(std::move(tok));
    }
    return out;
}

namespace {
std::string unquote(const std::string& t) {
    std::string s;
    for (size_t i = 1; i + 1 < t.size(); ++i) {
        // The bound keeps the closing quote from being read as an escaped character. Besides \n
        // and \t, an escaped character stands for itself.
        if (t[i] == '\\' && i + 2 < t.size()) {
            char e = t[++i];
            s += e == 'n' ? '\n' : (e == 't' ? '\t' : e);
        } else {
            s += t[i];
        }
    }
    return s;
}
// The size check matters because a lone quote is both front and back.
bool quoted(const std::string& t) { return t.size() >= 2 && t.front() == '"' && t.back() == '"'; }
}  // namespace

std::string text_arg(const std::string& word) { return quoted(word) ? unquote(word) : word; }

// ---- numbers ---------------------------------------------------------------------------------

std::optional<double> number_word(const std::string& t) {
    // Decimal only: digits with an optional sign, point and exponent. strtod alone would also take
    // hex, "inf" and "nan", which a script never means.
    size_t i = 0, n = t.size();
    if (i < n && (t[i] == '-' || t[i] == '+')) ++i;
    size_t digits = 0;
    while (i < n && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
    if (i < n && t[i] == '.') {
        ++i;
        while (i < n && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
    }
    // Digits on either side of the point count together, so 5. and .5 pass but a lone sign or
    // point does not.
    if (digits == 0) return std::nullopt;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < n && (t[i] == '-' || t[i] == '+')) ++i;
        size_t exp_digits = 0;
        while (i < n && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++exp_digits;
        if (exp_digits == 0) return std::nullopt;
    }
    // Leftover characters, as in 3s or 1.2.3, mean the word is not a number, which is no error
    // here.
    if (i != n) return std::nullopt;
    errno = 0;
    double d = std::strtod(t.c_str(), nullptr);
    // strtod may also set ERANGE for results too near zero. The size test lets those through, so
    // 1e-400 is accepted and 1e400 fails.
    if (!std::isfinite(d) || (errno == ERANGE && std::fabs(d) > 1)) fail("number out of range: " + t);
    return d;
}

double number_arg(const std::string& word, const std::string& what) {
    auto d = number_word(word);
    if (!d) fail(what + " takes a number, got " + word);
    return *d;
}

Ticks seconds_to_ticks(double seconds, const std::string& what) {
    // The engine's own limit, which leaves room to add the present time to it.
    if (auto t = ticks_from_seconds_checked(seconds)) return *t;
    // Rounded down, so the limit quoted is never above the real one.
    fail(what + " " + log::num(seconds) + " s is out of range (at most " +
         log::num(std::floor(to_seconds(kMaxDurationTicks))) + " s)");
}

int64_t whole_number(double d, int64_t lo, int64_t hi, const std::string& what) {
    // Both bounds are inclusive. With 0 to 10, 3.0 passes, while 2.5 fails because its floor is 2.
    if (!std::isfinite(d) || d != std::floor(d) || d < static_cast<double>(lo) || d > static_cast<double>(hi))
        fail(what + " takes a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) + ", got " +
             log::num(d));
    return static_cast<int64_t>(d);
}

float float_number(double d, const std::string& what) {
    // Checked before the cast, since converting a double beyond float's range is undefined.
    if (!std::isfinite(d) || std::fabs(d) > FLT_MAX)
        fail(what + ": " + log::num(d) + " is beyond the range of a float");
    return static_cast<float>(d);
}

Ticks add_ticks(Ticks a, Ticks b, const std::string& what) {
    Ticks r;
    // The builtin returns true when the sum does not fit, so a wrapped r never reaches the caller.
    if (__builtin_add_overflow(a, b, &r)) fail(what + " is out of range");
    return r;
}

}  // namespace gs::scenario
