#pragma once
// Scene and template files: JSON text (comments allowed) describing an object tree with its
// components and field values; references by path.
//
//   { "objects": [ { "name": "Canvas", "children": [ { "name": "Pause", "active": false,
//       "components": [ { "type": "Button", "onClick": [ { "target": "/GameManager:GameManager",
//                                                        "op": "GamePause" } ] } ] } ] } ] }
//
// A template file has the same shape with exactly one top-level object.
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/world.h"

namespace gs::engine {

/// A bad scene or template file: the message names the file, the object path and the field.
class LoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Engine;

/// Builds the file into a new scene that is not yet live and returns its id. On any error nothing
/// of it is left behind and LoadError is thrown.
int build_scene_file(Engine& engine, const std::string& path);
/// The root of a template by name (loaded once, kept inactive in the templates scene).
GameObject& load_template(Engine& engine, const std::string& name);

/// Turns a JSON value into a field value of the given type; references resolve through `resolve`
/// (paths) and `templ` (templates). Throws LoadError(message) without location.
Value value_from_json(const nlohmann::json& j, const TypeDesc& desc,
                      const std::function<Value(const std::string& path, const TypeDesc& desc)>& resolve,
                      const std::function<Value(const std::string& name)>& templ);

}  // namespace gs::engine
