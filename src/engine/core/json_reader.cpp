#include "platform/json.h"

#include <jansson.h>

#include "platform/log.h"

namespace gs::json {

struct ValueAccess {
    static const json_t* node(const Value& v) { return static_cast<const json_t*>(v.node_); }
    static Value make(const std::shared_ptr<void>& doc, const json_t* node) {
        Value v;
        v.doc_ = doc;
        v.node_ = node;
        return v;
    }
};

namespace {

// A default-made Value reads as null rather than dereferencing nothing.
const json_t* node_of(const Value& v) {
    const json_t* n = ValueAccess::node(v);
    return n ? n : json_null();
}

}  // namespace

Kind Value::kind() const {
    switch (json_typeof(node_of(*this))) {
        case JSON_OBJECT: return Kind::Object;
        case JSON_ARRAY: return Kind::Array;
        case JSON_STRING: return Kind::String;
        case JSON_INTEGER: return Kind::Integer;
        case JSON_REAL: return Kind::Real;
        case JSON_TRUE:
        case JSON_FALSE: return Kind::Bool;
        case JSON_NULL: break;
    }
    return Kind::Null;
}

size_t Value::size() const {
    const json_t* n = node_of(*this);
    if (json_is_array(n)) return json_array_size(n);
    if (json_is_object(n)) return json_object_size(n);
    return 0;
}

std::optional<Value> Value::at(size_t index) const {
    const json_t* n = node_of(*this);
    if (!json_is_array(n) || index >= json_array_size(n)) return std::nullopt;
    return ValueAccess::make(doc_, json_array_get(n, index));
}

std::optional<Value> Value::get(std::string_view key) const {
    const json_t* n = node_of(*this);
    if (!json_is_object(n)) return std::nullopt;
    const json_t* m = json_object_getn(n, key.data(), key.size());
    if (!m) return std::nullopt;
    return ValueAccess::make(doc_, m);
}

std::vector<std::string> Value::keys() const {
    std::vector<std::string> out;
    // jansson's iteration takes a non-const object but does not change it.
    json_t* n = const_cast<json_t*>(node_of(*this));
    if (!json_is_object(n)) return out;
    out.reserve(json_object_size(n));
    for (void* it = json_object_iter(n); it; it = json_object_iter_next(n, it))
        out.emplace_back(json_object_iter_key(it), json_object_iter_key_len(it));
    return out;
}

std::vector<Value> Value::items() const {
    std::vector<Value> out;
    const json_t* n = node_of(*this);
    if (!json_is_array(n)) return out;
    out.reserve(json_array_size(n));
    for (size_t i = 0; i < json_array_size(n); ++i) out.push_back(ValueAccess::make(doc_, json_array_get(n, i)));
    return out;
}

std::optional<std::string> Value::string() const {
    const json_t* n = node_of(*this);
    if (!json_is_string(n)) return std::nullopt;
    return std::string(json_string_value(n), json_string_length(n));
}

std::optional<double> Value::number() const {
    const json_t* n = node_of(*this);
    if (!json_is_number(n)) return std::nullopt;
    return json_number_value(n);
}

std::optional<int64_t> Value::integer() const {
    const json_t* n = node_of(*this);
    if (!json_is_integer(n)) return std::nullopt;
    return static_cast<int64_t>(json_integer_value(n));
}

std::optional<bool> Value::boolean() const {
    const json_t* n = node_of(*this);
    if (!json_is_boolean(n)) return std::nullopt;
    return json_is_true(n);
}

std::string Value::text() const {
    const json_t* n = node_of(*this);
    switch (json_typeof(n)) {
        case JSON_STRING: return *string();
        case JSON_INTEGER: return std::to_string(json_integer_value(n));
        case JSON_REAL: return log::num(json_real_value(n));
        case JSON_TRUE: return "true";
        case JSON_FALSE: return "false";
        case JSON_NULL: return "";
        case JSON_ARRAY:
        case JSON_OBJECT: break;
    }
    // JSON_ENCODE_ANY is not needed for containers; the keys keep the order of the text.
    char* s = json_dumps(n, JSON_COMPACT | JSON_PRESERVE_ORDER);
    if (!s) return "";
    std::string out(s);
    free(s);
    return out;
}

int max_depth() { return JSON_PARSER_MAX_DEPTH; }

ParseResult parse(std::string_view text) {
    ParseResult r;
    json_error_t err;
    // NUL is allowed inside strings (it is valid as \u0000), never as a raw byte; without
    // JSON_DISABLE_EOF_CHECK anything after the value but whitespace is refused.
    json_t* root = json_loadb(text.data(), text.size(), JSON_REJECT_DUPLICATES | JSON_DECODE_ANY | JSON_ALLOW_NUL, &err);
    if (!root) {
        r.error.message = err.text;
        r.error.line = err.line < 1 ? 1 : err.line;
        r.error.column = err.column < 1 ? 1 : err.column;
        r.error.offset = err.position < 0 ? 0 : static_cast<size_t>(err.position);
        return r;
    }
    std::shared_ptr<void> doc(root, [](void* p) { json_decref(static_cast<json_t*>(p)); });
    r.value = ValueAccess::make(doc, root);
    return r;
}

}  // namespace gs::json
