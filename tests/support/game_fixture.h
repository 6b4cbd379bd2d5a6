#pragma once
// Engines over the project's own assets, for the tests of the game and of what runs it.
#include <string>

#include "support/engine_fixture.h"

namespace gs::testing {

/// The project's assets with one change: the gameplay scene starts in play, without its opening
/// cutscene (which hides the monster for its first seconds). Made once per test process.
const std::string& assets_without_opening();

/// quiet_options() over assets_without_opening().
inline engine::EngineOptions game_options(std::string data_dir = "") {
    return quiet_options(std::move(data_dir), assets_without_opening());
}

/// A fresh engine over the project's assets (without the opening).
class GameTest : public EngineTest {
protected:
    GameTest() : EngineTest(game_options()) {}
};

}  // namespace gs::testing
