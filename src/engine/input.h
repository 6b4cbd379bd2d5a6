#pragma once
// Input as the frame sees it: what was given during a frame takes effect at the start of the next,
// so every behaviour of a frame reads the same state.
#include <map>
#include <string>
#include <string_view>

namespace gs::engine {

class InputService {
public:
    float axis(std::string_view name) const;
    bool key(std::string_view name) const;
    bool key_down(std::string_view name) const;
    bool key_up(std::string_view name) const;
    /// Clamped to -1..1.
    void set_axis(std::string_view name, float value);
    void set_key(std::string_view name, bool down);
    /// The frame's first step: queued changes become current, presses and releases of this frame are marked.
    void begin_frame();

private:
    std::map<std::string, float, std::less<>> axes_, pending_axes_;
    std::map<std::string, bool, std::less<>> keys_, pending_keys_, keys_down_, keys_up_;
};

}  // namespace gs::engine
