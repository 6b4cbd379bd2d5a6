#pragma once
// Scene and template files: JSON text (comments allowed) describing an object tree with its
// components and field values; references by path.
//
//   { "objects": [ { "name": "Canvas", "children": [ { "name": "Pause", "active": false,
//       "components": [ { "type": "Button", "onClick": [ { "target": "/GameManager:GameManager",
//                                                        "op": "GamePause" } ] } ] } ] } ] }
//
// A template file has the same shape with exactly one top-level object.
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/core/json_reader.h"
#include "engine/core/world.h"

namespace gs::engine {

/// A bad scene or template file: the message names the file, the object path and the field.
class LoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Limits that keep a hostile file from exhausting the stack or the memory (with kMaxJsonDepth, the
/// JSON nesting): object nesting through "children", templates that use templates, and the size of
/// one file in bytes.
inline constexpr int kMaxObjectDepth = 100;
inline constexpr int kMaxTemplateNesting = 32;
inline constexpr size_t kMaxFileBytes = size_t(16) << 20;

/// Reads a JSON file (comments allowed). LoadError names the file and, for bad text, the line and
/// column; a directory, a missing file, a device and a file over kMaxFileBytes are refused.
nlohmann::json read_json_file(const std::string& path);
/// Parses JSON text (comments allowed) as if it had been read from the file `label`.
nlohmann::json parse_json_text(std::string_view text, const std::string& label);

enum class FileShape { Scene, Template };
/// Builds text as if it had been read from the file `label` into a new scene that is not yet live;
/// its id, or LoadError with nothing left behind. Drop the scene with discard_scene.
int build_scene_text(std::string_view text, const std::string& label, FileShape shape);
/// Destroys a built scene that was never made live.
void discard_scene(int id);

/// Builds the file into a new scene that is not yet live and returns its id. On any error nothing
/// of it is left behind and LoadError is thrown.
int build_scene_file(const std::string& path);
/// The root of a template by name (loaded once, kept inactive in the templates scene).
GameObject& load_template(const std::string& name);

/// Turns a JSON value into a field value of the given type; references resolve through `resolve`
/// (paths) and `templ` (templates). Throws LoadError(message) without location.
Value value_from_json(const nlohmann::json& j, const TypeDesc& desc,
                      const std::function<Value(const std::string& path, const TypeDesc& desc)>& resolve,
                      const std::function<Value(const std::string& name)>& templ);

}  // namespace gs::engine
