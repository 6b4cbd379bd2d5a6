#pragma once
// Runs an executable to its end with its output (both streams) in a file and nothing on its
// input, killed when it outlives the time allowed; optionally in a small address space.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace gs::testing {

struct Ran {
    int code = -1;  // -1: still running after the time allowed, and killed
    std::string out;
};

/// `exe` with `args`; its output lands in `log` and comes back in Ran::out. A signal's end is
/// 128 + the signal. `address_space` bytes above 0 limit the program's address space.
inline Ran run_program(const std::string& exe, std::vector<std::string> args, const std::string& log, int seconds = 20,
                       rlim_t address_space = 0) {
    args.insert(args.begin(), exe);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int in = ::open("/dev/null", O_RDONLY);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::dup2(in, 0);
        if (address_space > 0) {
            rlimit r{address_space, address_space};
            ::setrlimit(RLIMIT_AS, &r);
        }
        ::execve(exe.c_str(), argv.data(), environ);
        ::_exit(127);
    }
    Ran r;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    for (;;) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    r.out = read_file(log);
    return r;
}

}  // namespace gs::testing
