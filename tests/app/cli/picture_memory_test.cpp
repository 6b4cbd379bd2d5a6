// The real executable in a 1 GiB address space, as on a small phone, with sixteen promotion
// pictures of 4096x4096 (some 70 KB each to send, 64 MiB each decoded) to fetch: each picture
// fails on its own and the run goes on to its end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/image_bytes.h"
#include "support/temp_dir.h"
#include "tools/config_server/config_server.h"

extern char** environ;

namespace gs::testing {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // the sanitizer's shadow memory alone is far beyond 1 GiB
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Exit code of the program run with `args` in an address space of `bytes`, its output in `log`.
int run_limited(std::vector<std::string> args, const std::string& log, rlim_t bytes) {
    args.insert(args.begin(), GIGASTOMP_EXE);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(out, 2);
        rlimit r{bytes, bytes};
        ::setrlimit(RLIMIT_AS, &r);
        ::execve(GIGASTOMP_EXE, argv.data(), environ);
        ::_exit(127);
    }
    int status = 0;
    for (int i = 0; i < 600; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

TEST(PictureMemory, SixteenHugePicturesFailOneByOneInASmallAddressSpace) {
    if (kSanitized) GTEST_SKIP() << "an address-space limit cannot hold a sanitized build";
    TempDir dir;
    const auto sheet = std::filesystem::path(dir.file("sheet/pictures"));
    std::filesystem::create_directories(sheet / "images");
    dir.write("sheet/pictures/Config.csv", "bundleIdentifier,Version\r\norg.gigastomp.game,1.0\r\n");
    dir.write("sheet/pictures/images/big.png",
              png_bytes(4096, 4096, std::vector<uint8_t>(size_t{4096} * 4096 * 4, 90)));
    std::string error;
    auto server = config_server::ConfigServer::create({.sheet_dir = sheet.string(), .password = "pw"}, error);
    ASSERT_TRUE(server) << error;
    std::thread serving([&] { server->run(); });
    const std::string url = "http://127.0.0.1:" + std::to_string(server->port()) + "/images/big.png";
    std::string list;
    for (int i = 0; i < 16; ++i) list += (i ? "," : "") + url;
    dir.write("big.scn", "pref string MoreGameImageLink \"" + list +
                             "\"\n"
                             "launch\n"
                             "wait 12\n"
                             "expect log \"only the first 8 are fetched\"\n");
    const int code =
        run_limited({"run", dir.file("big.scn"), "--data-dir", dir.file("data")}, dir.file("out.log"), rlim_t{1} << 30);
    server->stop();
    serving.join();
    const std::string out = read_file(dir.file("out.log"));
    EXPECT_EQ(code, 0) << out;
    size_t refused = 0;
    for (size_t at = 0; (at = out.find("4096x4096 pixels is more than", at)) != std::string::npos; ++at) ++refused;
    EXPECT_EQ(refused, 8u) << out;
}

}  // namespace
}  // namespace gs::testing
