/*
 * Saves test pictures on request and hands out one shared offscreen render backend.
 */
#include "support/pictures.h"

#include <filesystem>

#include "render/png_write.h"

namespace gs::testing {

void keep_picture(const render::Picture& p, const std::string& name) {
    const char* dir = std::getenv("GIGASTOMP_TEST_PICTURES");
    if (!dir) return;
    std::filesystem::create_directories(dir);
    std::string err;
    render::write_png(p, std::string(dir) + "/" + name + ".png", &err);
}

render::Backend* offscreen(std::string* why) {
    // Both statics are set once, so a failed attempt is not repeated and later callers get the
    // same reason.
    static std::string error;
    static std::unique_ptr<render::Backend> backend = render::make_offscreen_backend(&error);
    if (!backend && why) *why = error;
    return backend.get();
}

}  // namespace gs::testing
