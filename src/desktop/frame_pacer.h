#pragma once
// How the real-time loop waits between frames. With vsync the swap itself waits for the display;
// a sleep of our own on top runs on another clock, drifts against the display's by a fraction of a
// per cent, and every few seconds makes a frame miss its refresh so that the one before it is
// shown twice. So the swap alone paces when vsync was asked for, the display refreshes at about
// the target rate or slower, and the swaps are seen to wait; otherwise (no vsync, a faster display,
// an unknown rate, a driver whose swap returns at once, as a virtual display's does) the loop
// sleeps to its own schedule, as it always did.
#include <chrono>

namespace gs::desktop {

class FramePacer {
public:
    using Duration = std::chrono::steady_clock::duration;
    /// `display_hz` 0 when the display does not say.
    FramePacer(bool vsync, int display_hz, int target_fps);
    /// Whether the loop sleeps to its schedule at the end of each frame.
    bool sleeps() const { return sleeps_; }
    /// One frame's whole length, start to start. A run of frames well under the display's period
    /// while the swap paces means it does not wait; the loop sleeps from then on. True when that
    /// was just seen (for a log line).
    bool frame_took(Duration d);

private:
    static constexpr int kRun = 30;
    bool sleeps_ = true;
    Duration display_period_{};
    Duration run_total_{};
    int run_frames_ = 0;
};

}  // namespace gs::desktop
