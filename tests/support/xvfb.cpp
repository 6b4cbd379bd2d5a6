/*
 * Starts child processes for window tests: a private Xvfb server, long-running programs on it, and
 * short commands whose output is collected. An Xvfb object picks its display number through a
 * pipe, and the resulting display string is what the other two take as their DISPLAY. Children ask
 * the kernel to kill them when their parent goes, and the destructors end them through stop(),
 * which uses wait_for() to reap them.
 */
#include "support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

extern char** environ;

namespace gs::testing {

namespace {

// The pointers refer to the strings in argv, so argv must outlive the result and stay unchanged.
// Callers build it before fork(), which leaves the child no allocation to do for it.
std::vector<char*> c_args(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    for (const std::string& a : argv) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

// In the child, before exec: it goes when the test goes, however the test ends.
void die_with_parent() { prctl(PR_SET_PDEATHSIG, SIGKILL); }

// Polls every 10 ms and reaps the child. The result is its exit code, or -1 for an end by signal,
// a waitpid error or a time-out, after which the child is killed and reaped here.
int wait_for(pid_t pid, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (r < 0) return -1;
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void stop(pid_t pid) {
    // The guard matters because kill() gives 0 and -1 a wider meaning: the whole process group, or
    // every process it may signal.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (wait_for(pid, 3) == -1) kill(pid, SIGKILL);  // wait_for has reaped it either way
}

}  // namespace

bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    // The last entry has no colon after it, so end falls back to the length. For "/a:/b" start
    // goes 0, 3, 6, and 6 is past the length of 5, which ends the loop.
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string file = dirs.substr(start, end - start) + "/" + program;
        if (access(file.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

Xvfb::Xvfb(int width, int height) {
    if (!on_path("Xvfb")) {
        problem_ = "Xvfb is not installed (Debian package xvfb)";
        return;
    }
    int fds[2];
    // A plain pipe() leaves close-on-exec off, so the write end keeps its number across exec and
    // Xvfb can use the one given with -displayfd.
    if (pipe(fds) != 0) {
        problem_ = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::vector<std::string> argv{"Xvfb",      "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                                  "-nolisten", "tcp"};
    auto args = c_args(argv);
    pid_ = fork();
    if (pid_ == 0) {
        die_with_parent();
        close(fds[0]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execvp("Xvfb", args.data());
        _exit(127);
    }
    // With the parent's copy closed, the read below sees the end of the pipe if Xvfb exits early,
    // instead of waiting out the ten seconds.
    close(fds[1]);
    if (pid_ < 0) {
        problem_ = std::string("fork: ") + std::strerror(errno);
        close(fds[0]);
        return;
    }
    // Xvfb writes its display number once it accepts clients.
    std::string number;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[16];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    if (number.empty()) {
        problem_ = "Xvfb did not report a display number";
        stop(pid_);
        // stop() has already reaped the process; -1 keeps the destructor from signalling a number
        // that may belong to another process by then.
        pid_ = -1;
        return;
    }
    display_ = ":" + number;
}

Xvfb::~Xvfb() { stop(pid_); }

Spawned::Spawned(const std::vector<std::string>& argv, const std::string& display, const std::string& log_file) {
    auto args = c_args(argv);
    pid_ = fork();
    if (pid_ == 0) {
        die_with_parent();
        if (display.empty()) unsetenv("DISPLAY");
        else setenv("DISPLAY", display.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        int out = open(log_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Without a log file the program still runs, with its output going wherever the test's own
        // goes.
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        execvp(args[0], args.data());
        _exit(127);
    }
}

Spawned::~Spawned() { stop(pid_); }

void Spawned::signal(int sig) {
    if (pid_ > 0) kill(pid_, sig);
}

int Spawned::wait(double seconds) {
    if (pid_ <= 0) return -1;
    int rc = wait_for(pid_, seconds);
    // The process is reaped now, so the destructor and signal() must leave the number alone. A
    // second wait() returns -1.
    pid_ = -1;
    return rc;
}

std::string run_on(const std::vector<std::string>& argv, const std::string& display, int* rc, double seconds) {
    int fds[2];
    if (pipe(fds) != 0) {
        if (rc) *rc = -1;
        return "";
    }
    auto args = c_args(argv);
    pid_t pid = fork();
    if (pid == 0) {
        die_with_parent();
        setenv("DISPLAY", display.c_str(), 1);
        close(fds[0]);
        dup2(fds[1], 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Output is drained before the exit is awaited, since a child that fills the pipe would block
    // and never end. The 50 ms poll lets the deadline be noticed while the child is silent.
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        if (std::chrono::steady_clock::now() > end) break;
        if (poll(&p, 1, 50) <= 0) continue;
        char buf[512];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    // The wait gets what is left of the time, but at least 0.1 s, so a command that closed its
    // output right at the deadline can still give its exit code.
    int code =
        pid > 0 ? wait_for(pid,
                           std::max(0.1, std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count()))
                : -1;
    if (rc) *rc = code;
    return out;
}

}  // namespace gs::testing
