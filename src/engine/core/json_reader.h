#pragma once
// The one JSON reader of the engine: scene and template files, the models table, the project
// settings and the scene order are read here, and json::parse (platform/json.h) is built on it for
// what servers send. Every text meets the same rules (RFC 8259, no duplicate keys, UTF-8, nesting
// and numbers bounded); the files of the project may also hold comments.
#include <nlohmann/json.hpp>
#include <string_view>

#include "platform/json.h"

namespace gs::engine {

/// The deepest nesting of arrays and objects any JSON text may have: deeper than this, printing,
/// copying or freeing a document would recurse too far.
inline constexpr int kMaxJsonDepth = 256;

/// `//` and `/* */` comments: allowed in the project's own files, refused in text from outside.
enum class JsonComments { Refused, Allowed };

/// Parses `text` as one JSON value into `out`. False, with `error` naming what is wrong and its
/// line and column, when the text is not that; `out` is then left as it was.
bool read_json(std::string_view text, JsonComments comments, nlohmann::json& out, json::ParseError& error);
/// The same, keeping the members of objects in the order of the text.
bool read_json(std::string_view text, JsonComments comments, nlohmann::ordered_json& out, json::ParseError& error);

}  // namespace gs::engine
