#pragma once
// "/Path/To/Object" and "/Path/To/Object:Type": how scene files and scenario scripts name an
// object, or the component of a type on it. One parser, so both read the same names the same way.
#include <optional>
#include <string>
#include <string_view>

namespace gs::engine {

struct ObjectPath {
    std::string object;  // "/Canvas/Pause"
    std::string type;    // "" when the text names the object itself
};

/// Splits and checks a reference: it starts with '/', names no empty object, and has at most one
/// ':' followed by a type name. Nothing (and the reason in `error`) when the text is not one.
std::optional<ObjectPath> parse_object_path(std::string_view text, std::string* error = nullptr);

}  // namespace gs::engine
