/*
 * Turns the world's current state into pictures: each draw gathers the scene into one reused frame
 * description and hands it to a backend. The attached backend is preferred, with an offscreen one
 * made on demand in its absence. A capture reads back what the attached backend already drew for
 * that frame, or draws anew.
 */
#include "engine/graphics/graphics.h"

#include <algorithm>

#include "engine/core/service.h"
#include "engine/graphics/frame_gather.h"
#include "engine/input/input.h"
#include "render/frame.h"

namespace gs::engine {

Graphics::Graphics() = default;
Graphics::~Graphics() { shut_down(); }

void Graphics::draw_into(render::Backend& b) {
    const Screen& screen = service<InputService>().screen();
    gather_scene(std::max(1, screen.width), std::max(1, screen.height), frame_);
    b.draw(frame_);
}

void Graphics::draw_frame(int64_t frame) {
    if (!backend_) return;
    draw_into(*backend_);
    drawn_frame_ = frame;
}

render::Backend* Graphics::draw_now(std::string* error) {
    render::Backend* b = backend_.get();
    if (!b) {
        // A failed attempt leaves offscreen_ null, so the next call tries again.
        if (!offscreen_) offscreen_ = render::make_offscreen_backend(error);
        b = offscreen_.get();
    }
    if (b) draw_into(*b);
    return b;
}

render::RawPicture Graphics::capture(int64_t frame, std::string* error) {
    // Drawing again would show any state changed since the frame was drawn.
    render::Backend* b = backend_ && drawn_frame_ == frame ? backend_.get() : draw_now(error);
    if (!b) return {};
    render::RawPicture p = b->read_raw(png_worker().spare_buffer());
    if (p.rgba.empty() && error) *error = "the renderer gave no pixels";
    return p;
}

render::PngWorker& Graphics::png_worker() {
    if (!png_worker_) png_worker_ = std::make_unique<render::PngWorker>();
    return *png_worker_;
}

bool Graphics::writing() const { return png_worker_ && png_worker_->pending() > 0; }

void Graphics::shut_down() {
    // Pictures still waiting are written before anything they might log into closes.
    png_worker_.reset();
    backend_.reset();
    offscreen_.reset();
}

}  // namespace gs::engine
