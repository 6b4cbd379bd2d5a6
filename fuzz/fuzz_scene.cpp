// Scene and template text into the loader. One engine over the project's assets serves every input,
// so the templates that a mutated scene names are the real ones (cached after the first load).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/assets/scene_loader.h"
#include "engine/core/log_sink.h"
#include "engine/engine.h"

namespace {

using gs::GameObject;

gs::engine::Engine& engine() {
    // Never destroyed: libFuzzer leaves through exit(), and a reachable engine is no leak.
    static gs::engine::Engine* e = [] {
        gs::engine::EngineOptions o;
        o.assets_dir = GIGASTOMP_SOURCE_ASSETS;
        o.log_to_stderr = false;
        return new gs::engine::Engine(o);
    }();
    return *e;
}

size_t tree_size(const GameObject& o) {
    size_t n = 1;
    for (const GameObject* c : o.children()) n += tree_size(*c);
    return n;
}

// The engine holds nothing but the cached templates between inputs.
size_t template_objects(gs::engine::Engine& e) {
    size_t n = 0;
    for (auto& [name, root] : e.assets().templates())
        if (root) n += tree_size(*root);
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace gs::engine;
    Engine& e = engine();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (FileShape shape : {FileShape::Scene, FileShape::Template}) {
        try {
            discard_scene(build_scene_text(text, "fuzz.scene.json", shape));
        } catch (const LoadError&) {}
        // Built or not, nothing of the input is left (a failed build takes back what it made).
        if (e.world().object_count() != template_objects(e)) __builtin_trap();
    }
    return 0;
}
