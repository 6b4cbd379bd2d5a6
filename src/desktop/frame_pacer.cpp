#include "desktop/frame_pacer.h"

namespace gs::desktop {

FramePacer::FramePacer(bool vsync, int display_hz, int target_fps) {
    // A display much faster than the target (144 Hz for 60 fps) would show the game too fast if
    // the swap paced; a little faster (60.05 Hz) is the drift this is about.
    if (vsync && display_hz > 0 && target_fps > 0 && display_hz * 100 <= target_fps * 105) {
        sleeps_ = false;
        display_period_ = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(1.0 / display_hz));
    }
}

bool FramePacer::frame_took(Duration d) {
    if (sleeps_) return false;
    run_total_ += d;
    if (++run_frames_ < kRun) return false;
    // Three quarters of the period: a swap that waits never gives a run that short, even with a
    // late frame or two among them.
    const bool waits = run_total_ * 4 >= display_period_ * 3 * kRun;
    run_total_ = {};
    run_frames_ = 0;
    if (waits) return false;
    sleeps_ = true;
    return true;
}

}  // namespace gs::desktop
