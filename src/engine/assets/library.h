#pragma once
// Where the running game's assets are: the scene and template files, the scene order and the
// models table, and the templates already loaded.
#include <map>
#include <string>
#include <vector>

#include "engine/assets/models.h"
#include "platform/scene.h"

namespace gs::engine {

class AssetLibrary {
public:
    /// Reads models.json from `dir` (an error is logged and the table stays empty).
    explicit AssetLibrary(std::string dir);

    const std::string& dir() const { return dir_; }
    std::string scene_file(const std::string& name) const;
    std::string template_file(const std::string& name) const;
    /// Scenes in build order, from scenes/order.json; empty (and an error logged) when it is bad.
    std::vector<std::string> scene_order() const;
    /// What each Renderer.mesh name looks like, from models.json.
    const ModelTable& models() const { return models_; }
    /// Template roots by name, once loaded.
    std::map<std::string, Ref<GameObject>>& templates() { return templates_; }

private:
    std::string dir_;
    ModelTable models_;
    std::map<std::string, Ref<GameObject>> templates_;
};

}  // namespace gs::engine
