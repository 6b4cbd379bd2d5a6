// The real executable in a 1 GiB address space, as on a small phone, with sixteen promotion
// pictures of 4096x4096 (some 70 KB each to send, 64 MiB each decoded) to fetch: each picture
// fails on its own and the run goes on to its end.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/image_bytes.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "tools/config_server/config_server.h"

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
    const Ran ran = run_program(GIGASTOMP_EXE, {"run", dir.file("big.scn"), "--data-dir", dir.file("data")},
                                dir.file("out.log"), 60, rlim_t{1} << 30);
    server->stop();
    serving.join();
    const std::string& out = ran.out;
    EXPECT_EQ(ran.code, 0) << out;
    size_t refused = 0;
    for (size_t at = 0; (at = out.find("4096x4096 pixels is more than", at)) != std::string::npos; ++at) ++refused;
    EXPECT_EQ(refused, 8u) << out;
}

}  // namespace
}  // namespace gs::testing
