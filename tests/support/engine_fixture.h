#pragma once
// A fresh engine per test, quiet on stderr, with its log captured.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/log_sink.h"
#include "engine/engine.h"
#include "platform/reflect.h"
#include "platform/render.h"
#include "support/temp_dir.h"

namespace gs::testing {

/// An assets folder with nothing in it: no project settings, models, scenes or templates. Made once
/// per test process.
const std::string& empty_assets();

/// An engine that writes nothing to stderr, over `assets_dir` (by default the empty one).
inline engine::EngineOptions quiet_options(std::string data_dir = "", std::string assets_dir = empty_assets()) {
    engine::EngineOptions o;
    o.assets_dir = std::move(assets_dir);
    o.data_dir = std::move(data_dir);
    o.log_to_stderr = false;
    return o;
}

/// A fresh engine over the empty assets; a fixture of the game's passes the options of its own.
class EngineTest : public ::testing::Test {
protected:
    EngineTest() : EngineTest(quiet_options()) {}
    explicit EngineTest(engine::EngineOptions options) : engine(std::make_unique<engine::Engine>(std::move(options))) {}
    engine::LogCapture log;
    std::unique_ptr<engine::Engine> engine;
    engine::World& world() { return engine->world(); }
    void frames(int n) { engine->run_frames(n); }
    /// The frame as it stands, drawn into the engine's own offscreen backend (made on first use); a
    /// failed draw fails the test and gives an empty picture.
    render::Picture draw_frame() {
        std::string error;
        render::Backend* b = engine->draw_now(&error);
        EXPECT_TRUE(b) << error;
        return b ? b->read_pixels() : render::Picture{};
    }
    GameObject* make(const std::string& name, GameObject* parent = nullptr) {
        GameObject* o = scene::create(name);
        if (parent) o->set_parent(parent, false);
        return o;
    }
};

/// An engine over assets of the test's own, written into a temporary folder before start().
class AssetsTest : public ::testing::Test {
protected:
    TempDir assets;
    engine::LogCapture log;
    std::unique_ptr<engine::Engine> engine;

    void start() {
        auto o = quiet_options();
        o.assets_dir = assets.path();
        engine = std::make_unique<engine::Engine>(o);
    }
    void scene_file(const std::string& name, const std::string& text) {
        assets.write("scenes/" + name + ".scene.json", text);
    }
    void frames(int n) { engine->run_frames(n); }
};

/// Whether the object's renderer draws it.
inline bool shown(const GameObject* o) { return o->get_component<Renderer>()->enabled(); }

/// Events recorded by test behaviours, in order ("A.awake", "B.update", ...).
inline std::vector<std::string>& events() {
    static std::vector<std::string> e;
    return e;
}

}  // namespace gs::testing
