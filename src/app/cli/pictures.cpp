#include "app/cli/pictures.h"

#include <filesystem>

#include "render/png_write.h"

namespace gs::cli {

std::string picture_path(const engine::Engine& engine, const std::string& file) {
    std::filesystem::path p(file);
    if (p.is_absolute() || engine.options().data_dir.empty()) return p.string();
    // Pictures of the game, wherever they come from, share one folder of the data dir.
    return (std::filesystem::path(engine.options().data_dir) / "screenshots" / p).string();
}

bool take_picture(engine::Engine& engine, const std::string& path, std::string* error) {
    // One encoder for the process: its thread starts once, and pictures are written in order.
    static render::PngWorker worker;
    render::Backend* b = engine.draw_now(error);
    if (!b) return false;
    render::PngResult r = worker.wait(worker.submit(b->read_pixels(), path));
    if (!r.ok && error) *error = r.error;
    return r.ok;
}

}  // namespace gs::cli
