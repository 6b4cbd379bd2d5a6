#include "engine/core/json_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <set>
#include <type_traits>

#include "platform/log.h"
#include "platform/utf8.h"

namespace gs::engine {

namespace {

// nlohmann's parser tells where a syntax error is, but not where a number overflowed, nesting went
// too deep or a key came twice; this iterator lets the handler see how far the lexer has read.
struct TrackingIterator {
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    const char* at = nullptr;
    const char** seen = nullptr;

    reference operator*() const { return *at; }
    TrackingIterator& operator++() {
        *seen = ++at;
        return *this;
    }
    TrackingIterator operator++(int) {
        TrackingIterator old = *this;
        ++*this;
        return old;
    }
    bool operator==(const TrackingIterator& o) const { return at == o.at; }
};

// Line and column from 1; a column counts characters (bytes that do not continue a UTF-8
// sequence), so one with accents is where an editor shows it.
void place_error(std::string_view text, size_t offset, json::ParseError& e) {
    e.offset = std::min(offset, text.size());
    e.line = 1;
    e.column = 1;
    for (size_t i = 0; i < e.offset; ++i) {
        if (text[i] == '\n') {
            ++e.line;
            e.column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++e.column;
        }
    }
}

// A problem found while reading: a syntax error reads "parse error at line L, column C: WHY", a
// limit or overflow "WHY at line L, column C".
struct Problem {
    size_t offset = 0;
    std::string why;
    bool syntax = false;
};

// The text after nlohmann's own "[json.exception...] parse error at line L, column C: ", whose
// place counts bytes and is replaced by ours.
std::string reason_of(const nlohmann::detail::exception& e) {
    std::string what = e.what();
    if (auto p = what.find("] "); p != std::string::npos) what = what.substr(p + 2);
    if (dynamic_cast<const nlohmann::detail::parse_error*>(&e))
        if (auto col = what.find(", column "); col != std::string::npos)
            if (auto p = what.find(": ", col); p != std::string::npos) what = what.substr(p + 2);
    return what;
}

// A reason goes to the log and quotes what was read: a byte that is not UTF-8 shows as <0xFF>, and
// a long reason (a whole long string read before the fault) keeps its start and its end.
std::string printable(std::string_view why) {
    constexpr size_t kHead = 120, kTail = 60;
    std::string out;
    bool cut = false;
    for (size_t i = 0; i < why.size();) {
        if (!cut && i >= kHead && why.size() - i > kTail + 3) {
            cut = true;
            out += "...";
            i = why.size() - kTail;
            while (i < why.size() && (static_cast<unsigned char>(why[i]) & 0xC0) == 0x80) ++i;
            continue;
        }
        const utf8::Decoded d = utf8::decode(why, i);
        if (d.valid) {
            out.append(why.substr(i, d.length));
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<0x%02X>", static_cast<unsigned char>(why[i]));
            out += hex;
        }
        i += d.length;
    }
    return out;
}

// Builds the document like nlohmann's own handler, but refuses nesting beyond the limit before
// anything deep exists (whose printing, copying or freeing would recurse), refuses a key that
// comes twice in one object and an integer that 64 bits cannot hold, and keeps the first
// problem's place instead of throwing.
template <class Json>
class DomBuilder {
    static constexpr bool kOrdered = std::is_same_v<Json, nlohmann::ordered_json>;
    using String = typename Json::string_t;

public:
    DomBuilder(Json& root, const char* begin, const char* const* seen) : root_(root), begin_(begin), seen_(seen) {}

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool v) { return put(Json(v)); }
    bool number_integer(typename Json::number_integer_t v) { return put(Json(v)); }
    bool number_unsigned(typename Json::number_unsigned_t v) { return put(Json(v)); }
    bool number_float(typename Json::number_float_t v, const String& raw) {
        // nlohmann reads an integer too large for 64 bits as a real: its digits would be lost.
        if (raw.find_first_of(".eE") == String::npos)
            return fail(number_start(raw.size()), "number overflow parsing '" + raw + "'");
        return put(Json(v));
    }
    bool string(String& v) { return put(Json(std::move(v))); }
    bool binary(typename Json::binary_t& v) { return put(Json(typename Json::binary_t(std::move(v)))); }
    bool start_object(std::size_t) {
        if (!open(nlohmann::json::value_t::object)) return false;
        if constexpr (kOrdered) keys_.emplace_back();
        return true;
    }
    bool start_array(std::size_t) { return open(nlohmann::json::value_t::array); }
    bool key(String& k) {
        auto* members = stack_.back()->template get_ptr<typename Json::object_t*>();
        if constexpr (kOrdered) {
            // ordered_map looks a key up by walking its members; the set keeps a large object linear.
            if (!keys_.back().insert(k).second) return duplicate(k);
            // Appended as the underlying vector does, without the walk of ordered_map's own insert.
            members->Container::emplace_back(std::move(k), Json());
            slot_ = &members->back().second;
        } else {
            auto [it, fresh] = members->try_emplace(std::move(k));
            if (!fresh) return duplicate(it->first);
            slot_ = &it->second;
        }
        return true;
    }
    bool end_object() {
        stack_.pop_back();
        if constexpr (kOrdered) keys_.pop_back();
        return true;
    }
    bool end_array() {
        stack_.pop_back();
        return true;
    }
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& e) {
        if (dynamic_cast<const nlohmann::detail::parse_error*>(&e)) {
            // The lexer's count includes the byte it stopped at (or the end it reached).
            problem_ = {position ? position - 1 : 0, reason_of(e), true};
        } else {
            // A number that overflows: the place of its first digit.
            problem_ = {position >= token.size() ? position - token.size() : 0, reason_of(e), false};
        }
        return false;
    }

    const Problem& problem() const { return problem_; }

private:
    bool put(Json&& v) {
        place_value(std::move(v));
        return true;
    }
    Json* place_value(Json&& v) {
        if (stack_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Json& top = *stack_.back();
        if (top.is_array()) {
            top.push_back(std::move(v));
            return &top.back();
        }
        *slot_ = std::move(v);
        return slot_;
    }
    bool open(nlohmann::json::value_t t) {
        if (stack_.size() >= static_cast<size_t>(kMaxJsonDepth))
            return fail(read() ? read() - 1 : 0, "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
        // Only the innermost open container grows, so the pointers below it stay valid.
        stack_.push_back(place_value(Json(t)));
        return true;
    }
    // The key has just been read up to its closing quote: its place is that of its opening one,
    // the first quote back that no backslash escapes.
    bool duplicate(const std::string& k) {
        size_t close = read() ? read() - 1 : 0, open = close;
        while (open > 0) {
            --open;
            if (begin_[open] != '"') continue;
            size_t slashes = 0;
            while (open > slashes && begin_[open - 1 - slashes] == '\\') ++slashes;
            if (slashes % 2 == 0) break;
        }
        // Quoted as JSON: a key may hold quotes and line ends.
        return fail(
            open, "duplicate key " + nlohmann::json(k).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
    // The lexer reads one byte past a number (or reaches the end of the text) before it hands it on.
    size_t number_start(size_t length) const {
        size_t end = read();
        if (end > 0 && !(begin_[end - 1] >= '0' && begin_[end - 1] <= '9')) --end;
        return end >= length ? end - length : 0;
    }
    size_t read() const { return static_cast<size_t>(*seen_ - begin_); }
    bool fail(size_t offset, std::string why) {
        problem_ = {offset, std::move(why), false};
        return false;
    }

    Json& root_;
    const char* begin_;
    const char* const* seen_;
    std::vector<Json*> stack_;
    std::vector<std::set<std::string>> keys_;  // of each open object, when the document keeps order
    Json* slot_ = nullptr;
    Problem problem_;
};

template <class Json>
bool read_any(std::string_view text, JsonComments comments, Json& out, json::ParseError& error) {
    // nlohmann takes a NUL byte for the end of the text, so a NUL and whatever follows it would go
    // unseen: the parse stops there, and reaching it is the error.
    const size_t cut = std::min(text.find('\0'), text.size());
    const char* seen = text.data();
    Json root;
    DomBuilder<Json> dom(root, text.data(), &seen);
    TrackingIterator first{text.data(), &seen}, last{text.data() + cut, &seen};
    bool ok = false;
    Problem problem;
    try {
        ok = Json::sax_parse(first, last, &dom, Json::input_format_t::json, /*strict=*/true,
                             /*ignore_comments=*/comments == JsonComments::Allowed);
        problem = dom.problem();
    } catch (const nlohmann::detail::exception& e) {
        // The handler above throws nothing and the parser reports through it; this is the net.
        problem = {static_cast<size_t>(seen - text.data()), reason_of(e), true};
    }
    if (cut < text.size() && (ok || problem.offset >= cut)) {
        ok = false;
        problem = {cut, "unexpected NUL byte", true};
    }
    if (ok) {
        out = std::move(root);
        return true;
    }
    if (problem.why.empty()) problem = {static_cast<size_t>(seen - text.data()), "not valid JSON", true};
    place_error(text, problem.offset, error);
    std::string where = "line " + std::to_string(error.line) + ", column " + std::to_string(error.column);
    const std::string why = printable(problem.why);
    error.message = problem.syntax ? "parse error at " + where + ": " + why : why + " at " + where;
    return false;
}

}  // namespace

bool read_json(std::string_view text, JsonComments comments, nlohmann::json& out, json::ParseError& error) {
    return read_any(text, comments, out, error);
}

bool read_json(std::string_view text, JsonComments comments, nlohmann::ordered_json& out, json::ParseError& error) {
    return read_any(text, comments, out, error);
}

}  // namespace gs::engine

// ---- platform/json.h: the reader game code sees, over an order-keeping document --------------

namespace gs::json {

using Doc = nlohmann::ordered_json;

struct ValueAccess {
    static const Doc* node(const Value& v) { return static_cast<const Doc*>(v.node_); }
    static Value make(const std::shared_ptr<void>& doc, const Doc* node) {
        Value v;
        v.doc_ = doc;
        v.node_ = node;
        return v;
    }
};

namespace {

// A default-made Value reads as null rather than dereferencing nothing.
const Doc& node_of(const Value& v) {
    static const Doc kNull;
    const Doc* n = ValueAccess::node(v);
    return n ? *n : kNull;
}

}  // namespace

Kind Value::kind() const {
    switch (node_of(*this).type()) {
        case Doc::value_t::object: return Kind::Object;
        case Doc::value_t::array: return Kind::Array;
        case Doc::value_t::string: return Kind::String;
        case Doc::value_t::number_integer:
        case Doc::value_t::number_unsigned: return Kind::Integer;
        case Doc::value_t::number_float: return Kind::Real;
        case Doc::value_t::boolean: return Kind::Bool;
        case Doc::value_t::null:
        case Doc::value_t::binary:
        case Doc::value_t::discarded: break;
    }
    return Kind::Null;
}

size_t Value::size() const {
    const Doc& n = node_of(*this);
    return n.is_array() || n.is_object() ? n.size() : 0;
}

std::optional<Value> Value::at(size_t index) const {
    const Doc& n = node_of(*this);
    if (!n.is_array() || index >= n.size()) return std::nullopt;
    return ValueAccess::make(doc_, &n[index]);
}

std::optional<Value> Value::get(std::string_view key) const {
    const Doc& n = node_of(*this);
    if (!n.is_object()) return std::nullopt;
    auto it = n.find(std::string(key));
    if (it == n.end()) return std::nullopt;
    return ValueAccess::make(doc_, &*it);
}

std::vector<std::string> Value::keys() const {
    std::vector<std::string> out;
    const Doc& n = node_of(*this);
    if (!n.is_object()) return out;
    out.reserve(n.size());
    for (const auto& member : n.get_ref<const Doc::object_t&>()) out.push_back(member.first);
    return out;
}

std::vector<Value> Value::items() const {
    std::vector<Value> out;
    const Doc& n = node_of(*this);
    if (!n.is_array()) return out;
    out.reserve(n.size());
    for (const Doc& e : n) out.push_back(ValueAccess::make(doc_, &e));
    return out;
}

std::optional<std::string> Value::string() const {
    const Doc& n = node_of(*this);
    if (!n.is_string()) return std::nullopt;
    return n.get_ref<const std::string&>();
}

std::optional<double> Value::number() const {
    const Doc& n = node_of(*this);
    if (!n.is_number()) return std::nullopt;
    return n.get<double>();
}

std::optional<int64_t> Value::integer() const {
    const Doc& n = node_of(*this);
    if (n.is_number_unsigned()) {
        uint64_t u = n.get<uint64_t>();
        if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<int64_t>(u);
    }
    if (!n.is_number_integer()) return std::nullopt;
    return n.get<int64_t>();
}

std::optional<bool> Value::boolean() const {
    const Doc& n = node_of(*this);
    if (!n.is_boolean()) return std::nullopt;
    return n.get<bool>();
}

std::string Value::text() const {
    const Doc& n = node_of(*this);
    switch (n.type()) {
        case Doc::value_t::string: return n.get_ref<const std::string&>();
        case Doc::value_t::number_unsigned: return std::to_string(n.get<uint64_t>());
        case Doc::value_t::number_integer: return std::to_string(n.get<int64_t>());
        case Doc::value_t::number_float: return log::num(n.get<double>());
        case Doc::value_t::boolean: return n.get<bool>() ? "true" : "false";
        case Doc::value_t::null:
        case Doc::value_t::binary:
        case Doc::value_t::discarded: return "";
        case Doc::value_t::array:
        case Doc::value_t::object: break;
    }
    // Every string in a parsed document is UTF-8, so nothing is replaced; the keys keep the order
    // of the text.
    return n.dump(-1, ' ', false, Doc::error_handler_t::replace);
}

int max_depth() { return engine::kMaxJsonDepth; }

ParseResult parse(std::string_view text) {
    ParseResult r;
    auto doc = std::make_shared<Doc>();
    if (!engine::read_json(text, engine::JsonComments::Refused, *doc, r.error)) return r;
    r.value = ValueAccess::make(doc, doc.get());
    return r;
}

}  // namespace gs::json
