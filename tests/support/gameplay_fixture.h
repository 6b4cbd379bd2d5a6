#pragma once
// The gameplay level as tests meet it: loaded with its first frame run, its mission controller,
// the registered fields of its behaviours, and edits to a copy of its scene file.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "game/mission/GameManager.h"
#include "support/game_fixture.h"

namespace gs::testing {

/// Loads the gameplay scene into `engine` and runs its first frame; a failed load fails the test.
void load(engine::Engine& engine);

/// The loaded level's mission controller; throws (failing the test) when there is none.
GameManager& gm();
/// The monster the mission controller holds (a revive replaces it); throws when there is none.
GameObject& monster();

/// A registered field or private state of a behaviour, as scenarios see it; throws when the type
/// has no such field.
Value field_of(const Component& c, std::string_view name);
/// Writes a registered field as a scene file or a scenario does; fails the test when the field
/// does not take the value.
void set_field(Component& c, std::string_view name, const Value& v);

/// Sets one field of one component in a scene file, editing it as JSON. The object (by path), the
/// component (by type) and the field must all be in the file already, so an edit that matches
/// nothing throws rather than leaving the test to pass on an unchanged level.
void edit_scene_field(const std::string& file, std::string_view object_path, std::string_view type,
                      std::string_view field, const nlohmann::json& value);

class GameplayTest : public GameTest {
protected:
    void load() { testing::load(*engine); }
};

}  // namespace gs::testing
