#pragma once
// An X server of the test's own (Xvfb on a free display number) and the programs the window tests
// start on it: the game itself and xdotool. Everything started here is stopped by its destructor,
// and dies with the test process if that is killed.
#include <string>
#include <vector>

#include <sys/types.h>

namespace gs::testing {

/// Whether a program of that name is on PATH.
bool on_path(const std::string& program);

class Xvfb {
public:
    explicit Xvfb(int width = 1280, int height = 720);
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    bool running() const { return pid_ > 0 && !display_.empty(); }
    /// ":N".
    const std::string& display() const { return display_; }
    /// Why it is not running.
    const std::string& problem() const { return problem_; }

private:
    pid_t pid_ = -1;
    std::string display_, problem_;
};

/// A program started with DISPLAY set (unset when "") and Mesa's software GL, its stdout and
/// stderr into `log_file`.
class Spawned {
public:
    Spawned(const std::vector<std::string>& argv, const std::string& display, const std::string& log_file);
    ~Spawned();
    Spawned(const Spawned&) = delete;
    Spawned& operator=(const Spawned&) = delete;
    bool started() const { return pid_ > 0; }
    /// Waits up to `seconds` for it to end; its exit code, or -1 when it did not end in time
    /// (it is then killed) or ended by a signal.
    int wait(double seconds);
    /// Sends it `sig` (SIGTERM: as a desktop session's end asks a program to quit).
    void signal(int sig);

private:
    pid_t pid_ = -1;
};

/// Runs a command on the display to its end (at most `seconds`); its stdout, and its exit code in `rc`.
std::string run_on(const std::vector<std::string>& argv, const std::string& display, int* rc = nullptr,
                   double seconds = 5);

/// Waits until `pred` holds, checking every 20 ms, at most `seconds`; whether it held.
template <class Pred>
bool wait_until(Pred pred, double seconds);

}  // namespace gs::testing

#include <chrono>
#include <thread>

template <class Pred>
bool gs::testing::wait_until(Pred pred, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}
