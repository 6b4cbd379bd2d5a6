#pragma once
// Drawing the engine's state: the backend a window attaches (or an offscreen one made when a
// picture is wanted headless), the frame last drawn, and the worker that writes pictures as PNG
// off the game thread.
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "render/frame.h"
#include "render/png_write.h"

namespace gs::engine {

class Graphics {
public:
    Graphics();
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    /// From now on every frame is drawn into `backend` (the window's); null detaches.
    void attach_backend(std::unique_ptr<render::Backend> backend) { backend_ = std::move(backend); }
    render::Backend* backend() { return backend_.get(); }
    /// Frame step 7: gathers and draws into the attached backend; nothing without one.
    void draw_frame(int64_t frame);
    /// Gathers the current state and draws it now at the screen's size, into the attached backend
    /// or else an offscreen one made on first use; null and the reason when none can be made.
    render::Backend* draw_now(std::string* error);
    /// The picture of frame `frame`: read back from the backend that drew it in step 7, or drawn
    /// offscreen now when none did. Empty and the reason in `error` when it cannot be had.
    render::RawPicture capture(int64_t frame, std::string* error);
    /// Encodes pictures to PNG files off the game thread (started on first use).
    render::PngWorker& png_worker();
    /// Pictures are on their way to disk.
    bool writing() const;
    /// Writes the pictures still waiting, then lets the backends go.
    void shut_down();
    const render::FrameDesc& last_frame() const { return frame_; }
    /// Mesh names already warned about as unknown (one warning each).
    std::set<std::string>& warned_meshes() { return warned_meshes_; }

private:
    void draw_into(render::Backend& b);
    render::FrameDesc frame_;
    std::unique_ptr<render::Backend> backend_;
    std::unique_ptr<render::Backend> offscreen_;
    int64_t drawn_frame_ = -1;  // the frame step 7 last drew in
    std::unique_ptr<render::PngWorker> png_worker_;
    std::set<std::string> warned_meshes_;
};

}  // namespace gs::engine
