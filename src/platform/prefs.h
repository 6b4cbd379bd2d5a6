#pragma once
// The preference store: ints, floats and strings by case-sensitive key, kept across runs.
// Reads come from memory; values set during a frame are written to disk together at its end.
#include <string>
#include <string_view>

namespace gs::prefs {

/// The stored int, or `fallback` while the key is absent (or holds another type).
int get_int(std::string_view key, int fallback = 0);
float get_float(std::string_view key, float fallback = 0.0f);
std::string get_string(std::string_view key, std::string_view fallback = "");
void set_int(std::string_view key, int value);
void set_float(std::string_view key, float value);
void set_string(std::string_view key, std::string_view value);
bool has_key(std::string_view key);

}  // namespace gs::prefs
