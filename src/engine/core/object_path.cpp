/*
 * Splits a text at its first ':' into an object path and a type, so "/Canvas/Pause:Button" gives
 * "/Canvas/Pause" and "Button", or refuses it with a reason that quotes the whole text.
 */
#include "engine/core/object_path.h"

namespace gs::engine {

namespace {
std::optional<ObjectPath> refuse(std::string* error, std::string_view text, const char* why) {
    if (error) *error = "\"" + std::string(text) + "\" " + why;
    return std::nullopt;
}
}  // namespace

std::optional<ObjectPath> parse_object_path(std::string_view text, std::string* error) {
    if (text.empty() || text[0] != '/') return refuse(error, text, "is not a path: it starts with '/'");
    size_t colon = text.find(':');
    // Without a ':' colon is npos, and substr then takes the whole text.
    std::string_view object = text.substr(0, colon);
    std::string_view type = colon == std::string_view::npos ? std::string_view{} : text.substr(colon + 1);
    // Object names hold neither '/' nor ':', so an empty name or a second ':' is a typo, not a name.
    for (size_t i = 0; i < object.size(); ++i)
        if (object[i] == '/' && (i + 1 == object.size() || object[i + 1] == '/'))
            return refuse(error, text, "names an empty object (a doubled or trailing '/')");
    if (colon != std::string_view::npos) {
        if (type.empty()) return refuse(error, text, "has no type after ':'");
        // For "/A:B:C" the object is "/A" and the type "B:C", so a second ':' shows up here.
        if (type.find_first_of(":/") != std::string_view::npos)
            return refuse(error, text, "has more than one ':', or a '/' in its type");
    }
    return ObjectPath{std::string(object), std::string(type)};
}

}  // namespace gs::engine
