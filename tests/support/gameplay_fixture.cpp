/*
 * Brings a test to a loaded level and lets it read or change what is there. The accessors start
 * from GameManager::instance, so load has to succeed before they are used. Fields are reached by
 * name through a component's type information. The scene edit works on a file instead, so it must
 * come before the engine loads that file.
 */
#include "support/gameplay_fixture.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace gs::testing {

void load(engine::Engine& engine) {
    // ASSERT_TRUE returns from this function alone, so after a failed load no frame is run but the
    // calling test carries on.
    ASSERT_TRUE(engine.load_scene_now("Gameplay")) << engine.last_load_error();
    engine.run_frame();
}

GameManager& gm() {
    GameManager* m = GameManager::instance.get();
    if (!m) throw std::runtime_error("no GameManager: the gameplay scene is not loaded");
    return *m;
}

GameObject& monster() {
    GameObject* m = gm().TpsPlayer.get();
    if (!m) throw std::runtime_error("the mission controller holds no monster");
    return *m;
}

namespace {
const FieldInfo& field_info(const Component& c, std::string_view name) {
    const FieldInfo* f = c.type().field(name);
    if (!f) throw std::runtime_error(c.type().name + " has no field " + std::string(name));
    return *f;
}

// Gives the first match when siblings share a name, and null when the list is no array.
nlohmann::json* find_named(nlohmann::json& list, std::string_view name) {
    if (!list.is_array()) return nullptr;
    for (nlohmann::json& o : list)
        if (o.is_object() && o.value("name", "") == name) return &o;
    return nullptr;
}
}  // namespace

Value field_of(const Component& c, std::string_view name) { return field_info(c, name).get(&c); }

void set_field(Component& c, std::string_view name, const Value& v) {
    EXPECT_TRUE(field_info(c, name).set(&c, v)) << c.type().name << "." << name;
}

void edit_scene_field(const std::string& file, std::string_view object_path, std::string_view type,
                      std::string_view field, const nlohmann::json& value) {
    // Always throws, so the code after each check may use the pointer or iterator it has just
    // tested.
    auto fail = [&](const std::string& what) {
        throw std::runtime_error(file + ": " + std::string(object_path) + ":" + std::string(type) + "." +
                                 std::string(field) + ": " + what);
    };
    std::ifstream in(file);
    if (!in) fail("cannot read the file");
    std::stringstream text;
    text << in.rdbuf();
    nlohmann::json doc = nlohmann::json::parse(text.str(), nullptr, true, /*ignore_comments=*/true);

    // Looked up with find: operator[] would add what it does not find.
    nlohmann::json* list = nullptr;
    if (auto objects = doc.find("objects"); objects != doc.end()) list = &*objects;
    nlohmann::json* object = nullptr;
    std::string_view rest = object_path;
    if (rest.empty()) fail("no object path");
    // Each pass takes one name off the path and steps into that object's children. "/Root/Leaf"
    // gives Root with "/Leaf" left, then Leaf with nothing left, which ends the loop with object
    // at Leaf.
    while (!rest.empty()) {
        if (rest.front() != '/') fail("an object path starts with /");
        rest.remove_prefix(1);
        const size_t slash = rest.find('/');
        const std::string_view name = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        object = list ? find_named(*list, name) : nullptr;
        if (!object) fail("no object " + std::string(name) + " there");
        auto children = object->find("children");
        list = children == object->end() ? nullptr : &*children;
    }
    nlohmann::json* component = nullptr;
    // The loop does not stop at a match, so the last component of the type is the one edited.
    if (auto comps = object->find("components"); comps != object->end() && comps->is_array())
        for (nlohmann::json& c : *comps)
            if (c.is_object() && c.value("type", "") == type) component = &c;
    if (!component) fail("the object has no such component");
    auto at = component->find(std::string(field));
    if (at == component->end()) fail("the field is not in the file");
    *at = value;
    // Opening the file empties it, so this waits until every lookup has succeeded; an edit that
    // matches nothing leaves the file as it was. Comments in the file are lost, since the parser
    // skips them.
    std::ofstream out(file);
    out << doc.dump(1) << "\n";
    if (!out) fail("cannot write the file");
}

}  // namespace gs::testing
