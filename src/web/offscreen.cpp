// The browser build draws only into the page's canvas: a headless run (autoplay under node, the
// bot in the page) takes no pictures, and says why where one is asked for.
#include <memory>
#include <string>

#include "render/frame.h"

namespace gs::render {

std::unique_ptr<Backend> make_offscreen_backend(std::string* error) {
    if (error) *error = "the browser build draws no offscreen pictures (only into the page's canvas)";
    return nullptr;
}

}  // namespace gs::render
