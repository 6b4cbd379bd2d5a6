#pragma once
// The shortest decimal text that reads back as the same number, in std::to_chars' form ("0.5",
// "1", "1e+20"), and its reading back. The standard functions where the library has them; the
// browser build's libc++ has no floating-point to_chars or from_chars, and there the same text
// is found by trying precisions in turn.
#include <string_view>

namespace gs::engine {

/// Writes `v` into [first, last) (64 bytes always suffice); returns the end.
char* shortest_chars(char* first, char* last, double v);
char* shortest_chars(char* first, char* last, float v);
/// Reads a decimal number as from_chars does; false when the text is not one.
bool read_double(std::string_view text, double& out);

namespace detail {
/// The way without floating-point charconv, built everywhere so the tests hold it to to_chars.
char* portable_shortest_chars(char* first, char* last, double v);
char* portable_shortest_chars(char* first, char* last, float v);
bool portable_read_double(std::string_view text, double& out);
}  // namespace detail

}  // namespace gs::engine
