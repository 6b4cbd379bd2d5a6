// How long the executable takes to start: from the process's start to the end of `--help`, of a
// `prefs get`, and to the first frame of a headless autoplay (its first line of output, which the
// first frame writes). Each run is a fresh process, as a player's or a script's is.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_checks.h"

namespace {

namespace fs = std::filesystem;

// The game's executable beside this benchmark in the build folder.
std::string game() { return (fs::read_symlink("/proc/self/exe").parent_path() / "gigastomp").string(); }

const std::string& scratch() {
    static const std::string dir = [] {
        std::string t = (fs::temp_directory_path() / "gigastomp-bench-start-XXXXXX").string();
        if (!mkdtemp(t.data())) std::abort();
        return t;
    }();
    return dir;
}

// Starts the game with `args`, its stdout and stderr into a pipe; waits for the first byte when
// `first_output`, then stops it, else for its end.
void run(benchmark::State& state, std::vector<std::string> args, bool first_output) {
    args.insert(args.begin(), game());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) std::abort();
        pid_t pid = fork();
        if (pid == 0) {
            dup2(fds[1], STDOUT_FILENO);
            dup2(fds[1], STDERR_FILENO);
            close(fds[0]);
            close(fds[1]);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(fds[1]);
        char buf[4096];
        if (first_output) {
            (void)!read(fds[0], buf, 1);
            state.PauseTiming();
            kill(pid, SIGKILL);
        }
        while (read(fds[0], buf, sizeof buf) > 0) {}
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        if (first_output) state.ResumeTiming();
        else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the command failed");
    }
}

void BM_Start_Help(benchmark::State& state) { run(state, {"--help"}, false); }
void BM_Start_PrefsGet(benchmark::State& state) {
    run(state, {"prefs", "get", "Bench", "--data-dir", scratch()}, false);
}
void BM_Start_AutoplayFirstFrame(benchmark::State& state) {
    run(state, {"autoplay", "--data-dir", scratch() + "/autoplay"}, true);
}
BENCHMARK(BM_Start_Help)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);
BENCHMARK(BM_Start_PrefsGet)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);
BENCHMARK(BM_Start_AutoplayFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

}  // namespace

int main(int argc, char** argv) {
    // prefs get reads a stored key (a missing one is exit 1).
    const std::string set = game() + " prefs set int Bench 1 --data-dir " + scratch() + " >/dev/null";
    if (std::system(set.c_str()) != 0) return 1;
    const int rc = bench_checks::run_with_checks(
        argc, argv,
        {
            {"gigastomp --help", "BM_Start_Help", nullptr, 1, 1e3, "ms", 10.0, false},
            {"gigastomp prefs get", "BM_Start_PrefsGet", nullptr, 1, 1e3, "ms", 10.0, false},
            {"autoplay, start to the first frame", "BM_Start_AutoplayFirstFrame", nullptr, 1, 1e3, "ms", 20.0, false},
        });
    std::error_code ec;
    fs::remove_all(scratch(), ec);
    return rc;
}
