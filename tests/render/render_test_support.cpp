/*
 * Gives every caller one offscreen backend, made on the first call, or null with that attempt's
 * error.
 */
#include "render/render_test_support.h"

namespace gs::testing {

render::Backend* offscreen(std::string* why) {
    static std::string error;
    static std::unique_ptr<render::Backend> backend = render::make_offscreen_backend(&error);
    if (!backend && why) *why = error;
    return backend.get();
}

}  // namespace gs::testing
