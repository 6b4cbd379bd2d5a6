#pragma once
// Reading and writing objects and fields by name, and their JSON form: shared by dump and the
// scenario runner.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/reflect.h"

namespace gs::engine {

/// Objects as their path, components as "path:Type", destroyed references as null.
nlohmann::json value_to_json(const Value& v);
/// Properties every object has: name, tag, layer, active (own switch), activeInHierarchy,
/// position, localPosition, rotation (Euler degrees), scale, childCount, parent.
std::optional<Value> object_property(GameObject& obj, std::string_view name);
/// False (and `error` set) when the property does not exist, is read-only or the value does not fit.
bool set_object_property(GameObject& obj, std::string_view name, const Value& v, std::string& error);
/// The object with its properties, its components and their fields, and its children's names.
nlohmann::json dump_object(GameObject& obj);
nlohmann::json dump_component(Component& c);
/// Human-readable text of a value, for messages ("true", "0.5", "\"text\"", "/Canvas/Pause").
std::string value_text(const Value& v);

}  // namespace gs::engine
