#pragma once
// The engine log: info, warning and error lines to stderr, the log file and any capture sinks.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace gs::log {

enum class Level { Info, Warning, Error };

void write(Level level, std::string_view text);

/// Shortest decimal text that reads back as the same value ("0.5", "1", "2.5").
std::string num(double v);
std::string num(float v);

namespace detail {
inline void append(std::string& s, std::string_view x) { s += x; }
inline void append(std::string& s, const char* x) { s += x; }
inline void append(std::string& s, const std::string& x) { s += x; }
inline void append(std::string& s, char x) { s += x; }
inline void append(std::string& s, bool x) { s += x ? "true" : "false"; }
inline void append(std::string& s, float x) { s += num(x); }
inline void append(std::string& s, double x) { s += num(x); }
template <class I>
requires(std::is_integral_v<I> && !std::is_same_v<I, bool> &&
         !std::is_same_v<I, char>) inline void append(std::string& s, I x) {
    s += std::to_string(x);
}
template <class... A>
std::string cat(const A&... a) {
    std::string s;
    (append(s, a), ...);
    return s;
}
}  // namespace detail

/// Each argument is appended: texts as they are, numbers in their shortest form.
template <class... A>
void info(const A&... a) {
    write(Level::Info, detail::cat(a...));
}
template <class... A>
void warning(const A&... a) {
    write(Level::Warning, detail::cat(a...));
}
template <class... A>
void error(const A&... a) {
    write(Level::Error, detail::cat(a...));
}

}  // namespace gs::log
