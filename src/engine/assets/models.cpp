/*
 * Reads the models table from JSON and places its models in the world. Parsing is strict and
 * reports faults as EntryError, to which each level adds where it happened before ModelTable::load
 * turns it into a LoadError. While parts are parsed, their combined bounds are gathered in model
 * space. model_to_world later finds a renderer's model by mesh name and builds its matrix, and
 * model_world_box applies that matrix to the bounds.
 */
#include "engine/assets/models.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/assets/scene_loader.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "render/creature.h"

namespace gs::engine {

namespace {

using nlohmann::json;

struct EntryError {
    std::string what;
};

// A missing key gives the fallback, but a key with a bad value is an error, so a mistake is not
// hidden by the default.
Vec3 vec3(const json& parent, const char* key, Vec3 fallback) {
    auto it = parent.find(key);
    if (it == parent.end()) return fallback;
    if (!it->is_array() || it->size() != 3 ||
        !std::all_of(it->begin(), it->end(), [](const json& v) { return v.is_number(); }))
        throw EntryError{std::string(key) + ": expected [x, y, z]"};
    return {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>()};
}

// Components above 1 are accepted. Three numbers give alpha 1; a missing key gives a default
// Color.
Color color(const json& parent, const char* key) {
    auto it = parent.find(key);
    if (it == parent.end()) return {};
    bool ok = it->is_array() && (it->size() == 3 || it->size() == 4) &&
              std::all_of(it->begin(), it->end(), [](const json& v) { return v.is_number() && v.get<double>() >= 0; });
    if (!ok) throw EntryError{std::string(key) + ": expected [r, g, b] or [r, g, b, a] of numbers 0 or more"};
    return {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>(),
            it->size() == 4 ? (*it)[3].get<float>() : 1.0f};
}

render::Primitive primitive(const std::string& name) {
    static const std::pair<const char*, render::Primitive> names[] = {
        {"cube", render::Primitive::Cube},       {"sphere", render::Primitive::Sphere},
        {"capsule", render::Primitive::Capsule}, {"cylinder", render::Primitive::Cylinder},
        {"plane", render::Primitive::Plane},     {"disc", render::Primitive::Disc}};
    for (auto& [n, p] : names)
        if (name == n) return p;
    throw EntryError{"primitive: expected cube, sphere, capsule, cylinder, plane or disc, got \"" + name + "\""};
}

Model parse_model(const json& j) {
    if (!j.is_object()) throw EntryError{"expected {\"parts\": [...], \"fit\": \"collider\"}"};
    // Unknown keys are refused so that a misspelt one does not go unnoticed. "about" is accepted
    // but not read.
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "parts" && it.key() != "fit" && it.key() != "skin" && it.key() != "about")
            throw EntryError{"unknown key \"" + it.key() + "\""};
    Model m;
    if (auto fit = j.find("fit"); fit != j.end()) {
        if (*fit != "collider") throw EntryError{"fit: expected \"collider\""};
        m.fit_collider = true;
    }
    if (auto skin = j.find("skin"); skin != j.end()) {
        render::Rig rig{};
        if (!skin->is_string() || !render::rig_from_name(skin->get<std::string>(), &rig))
            throw EntryError{"skin: expected \"creature\""};
        m.skin = rig;
    }
    auto parts = j.find("parts");
    if (parts == j.end() || !parts->is_array() || parts->empty())
        throw EntryError{"parts: expected a list of one part or more"};
    // The very first corner sets both bounds; starting from zero would stretch them to the origin
    // for a model that lies away from it.
    bool first = true;
    for (size_t i = 0; i < parts->size(); ++i) {
        const json& p = (*parts)[i];
        try {
            if (!p.is_object()) throw EntryError{"expected {\"primitive\": NAME, ...}"};
            for (auto it = p.begin(); it != p.end(); ++it)
                if (it.key() != "primitive" && it.key() != "position" && it.key() != "rotation" &&
                    it.key() != "scale" && it.key() != "color")
                    throw EntryError{"unknown key \"" + it.key() + "\""};
            auto prim = p.find("primitive");
            if (prim == p.end() || !prim->is_string()) throw EntryError{"primitive: expected a name"};
            ModelPart part;
            part.primitive = primitive(prim->get<std::string>());
            part.position = vec3(p, "position", {});
            part.rotation = Quat::euler(vec3(p, "rotation", {}));
            part.scale = vec3(p, "scale", {1, 1, 1});
            part.tint = color(p, "color");
            // The part's corners bound it (loosely, for round ones).
            for (int c = 0; c < 8; ++c) {
                // Each bit of c picks the side on one axis: c = 5 sets bits 0 and 2, giving (0.5,
                // -0.5, 0.5).
                Vec3 corner{c & 1 ? 0.5f : -0.5f, c & 2 ? 0.5f : -0.5f, c & 4 ? 0.5f : -0.5f};
                // Scale, then rotation, then position. An unrotated part at (0, 1, 0) with scale
                // (1, 2, 1) spans y from 0 to 2.
                Vec3 w = part.position + part.rotation.rotate(corner.scaled(part.scale));
                if (first) m.bounds_min = m.bounds_max = w;
                first = false;
                m.bounds_min = {std::min(m.bounds_min.x, w.x), std::min(m.bounds_min.y, w.y),
                                std::min(m.bounds_min.z, w.z)};
                m.bounds_max = {std::max(m.bounds_max.x, w.x), std::max(m.bounds_max.y, w.y),
                                std::max(m.bounds_max.z, w.z)};
            }
            m.parts.push_back(part);
        } catch (const EntryError& e) {
            // Adds the index, so a bad scale in the third part reads "parts[2]: scale: expected
            // [x, y, z]".
            throw EntryError{"parts[" + std::to_string(i) + "]: " + e.what};
        }
    }
    return m;
}

// The first box in component order wins; other collider shapes are passed over. Null when there is
// none.
const Collider* box_collider(const GameObject& o) {
    for (Component* c : o.components())
        if (type_is(c->type(), type_of<Collider>())) {
            auto* col = static_cast<const Collider*>(c);
            if (col->shape == "box") return col;
        }
    return nullptr;
}

}  // namespace

void ModelTable::load(const std::string& path) {
    json j = read_json_file(path);
    if (!j.is_object()) throw LoadError(path + ": expected {\"NAME\": {\"parts\": [...]}, ...}");
    // Filled aside and moved in only when every entry has parsed, so a failed load leaves the
    // previous table as it was.
    std::map<std::string, Model, std::less<>> table;
    for (auto it = j.begin(); it != j.end(); ++it) {
        try {
            table[it.key()] = parse_model(it.value());
        } catch (const EntryError& e) {
            throw LoadError(path + ": model \"" + it.key() + "\": " + e.what);
        }
    }
    models_ = std::move(table);
}

// The pointer refers into the table, so it must not be kept across another load.
const Model* ModelTable::find(const std::string& name) const {
    auto it = models_.find(name);
    return it == models_.end() ? nullptr : &it->second;
}

// False when the mesh name has no model; `to_world` is then left alone, but `model`, if given, is
// set to null.
bool model_to_world(const ModelTable& table, const Renderer& r, render::Mat4& to_world, const Model** model) {
    const Model* m = table.find(r.mesh);
    if (model) *model = m;
    if (!m) return false;
    const GameObject& o = r.game_object();
    to_world = render::Mat4::trs(o.position(), o.rotation(), o.lossy_scale());
    // The box matrix stands on the right, so it applies first, in the object's own space. With
    // centre y 1 and height 2, a model point at y 0.5 lands at 0.5 * 2 + 1 = 2. Without a box
    // collider the object's transform is used alone.
    if (m->fit_collider)
        if (const Collider* box = box_collider(o)) to_world = to_world * render::Mat4::trs(box->center, {}, box->size);
    return true;
}

bool model_world_box(const ModelTable& table, const Renderer& r, Vec3& centre, Vec3& half_extent) {
    render::Mat4 to_world;
    const Model* m = nullptr;
    if (!model_to_world(table, r, to_world, &m)) return false;
    // Bounds from (-0.5, 0, -0.5) to (0.5, 2, 0.5) give centre (0, 1, 0) and half size (0.5, 1,
    // 0.5).
    Vec3 c = (m->bounds_min + m->bounds_max) * 0.5f, h = (m->bounds_max - m->bounds_min) * 0.5f;
    const float* t = to_world.m;
    // The matrix is stored by columns: elements 12 to 14 hold the translation.
    centre = {t[0] * c.x + t[4] * c.y + t[8] * c.z + t[12], t[1] * c.x + t[5] * c.y + t[9] * c.z + t[13],
              t[2] * c.x + t[6] * c.y + t[10] * c.z + t[14]};
    // The length of a column is the scale along that model axis. The half extents are therefore
    // measured along the model's own axes, and turning the object does not change them.
    auto axis_len = [&](int col) { return Vec3{t[col * 4], t[col * 4 + 1], t[col * 4 + 2]}.length(); };
    half_extent = {h.x * axis_len(0), h.y * axis_len(1), h.z * axis_len(2)};
    return true;
}

}  // namespace gs::engine
