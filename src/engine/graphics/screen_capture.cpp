// Screenshots for the game: the frame's pixels are read on the game thread (the renderer's context
// lives there), and the encode and the file write go to the PNG worker so no frame waits on them.
#include "engine/core/service.h"
#include "engine/core/world.h"
#include "engine/graphics/graphics.h"
#include "platform/render.h"

namespace gs::render {

uint64_t capture_screen_png(const std::string& path, std::string* error) {
    engine::Graphics& g = engine::service<engine::Graphics>();
    std::string why;
    RawPicture p = g.capture(engine::World::current().frame, &why);
    if (p.rgba.empty()) {
        if (error) *error = "capturing the screen for " + path + ": " + (why.empty() ? "no frame" : why);
        return 0;
    }
    return g.png_worker().submit(std::move(p), path);
}

std::optional<std::string> capture_result(uint64_t ticket) {
    std::optional<PngResult> r = engine::service<engine::Graphics>().png_worker().poll(ticket);
    if (!r) return std::nullopt;
    return r->ok ? std::string() : r->error;
}

}  // namespace gs::render
