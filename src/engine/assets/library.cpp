/*
 * Turns asset names into file paths under one directory and reads the models table and the scene
 * order from it. The table is loaded once, at construction, while the scene order is read from
 * disk on each call. LoadError is caught and logged here, so a bad file leaves the caller with an
 * empty result.
 */
#include "engine/assets/library.h"

#include <filesystem>

#include "engine/assets/scene_loader.h"
#include "platform/log.h"

namespace gs::engine {

AssetLibrary::AssetLibrary(std::string dir) : dir_(std::move(dir)) {
    std::string path = (std::filesystem::path(dir_) / "models.json").string();
    std::error_code ec;
    // No models.json is not an error: the table just stays empty. The error_code overload keeps
    // exists from throwing.
    if (!std::filesystem::exists(path, ec)) return;
    try {
        models_.load(path);
    } catch (const LoadError& e) {
        log::error("Models not loaded: ", e.what());
    }
}

std::string AssetLibrary::scene_file(const std::string& name) const {
    return (std::filesystem::path(dir_) / "scenes" / (name + ".scene.json")).string();
}
std::string AssetLibrary::template_file(const std::string& name) const {
    return (std::filesystem::path(dir_) / "templates" / (name + ".template.json")).string();
}

std::vector<std::string> AssetLibrary::scene_order() const {
    std::string path = (std::filesystem::path(dir_) / "scenes" / "order.json").string();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        log::error("Scene order not found: ", path);
        return {};
    }
    std::vector<std::string> out;
    try {
        nlohmann::json j = read_json_file(path);
        // Anything but an object gets the end iterator, and the next check refuses it together
        // with a missing or non-array "scenes".
        auto scenes = j.is_object() ? j.find("scenes") : j.end();
        if (!j.is_object() || scenes == j.end() || !scenes->is_array())
            throw LoadError(path + ": expected {\"scenes\": [NAME, ...]}");
        for (size_t i = 0; i < scenes->size(); ++i) {
            const nlohmann::json& e = (*scenes)[i];
            if (!e.is_string() || e.get<std::string>().empty())
                throw LoadError(path + ": scenes[" + std::to_string(i) + "]: expected a scene name");
            out.push_back(e.get<std::string>());
        }
    } catch (const LoadError& e) {
        log::error(e.what());
        // Drops the names read before the bad entry, so the caller gets the whole order or none of
        // it.
        out.clear();
    }
    return out;
}

}  // namespace gs::engine
