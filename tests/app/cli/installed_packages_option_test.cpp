// --installed-packages: the simulated phone's packages for the whole run, and a clear usage error
// for a name that is not a package's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/cli.h"
#include "support/temp_dir.h"

namespace gs::cli {
namespace {

// Points std::cerr and std::cout at local string streams while the command runs, then overwrites
// *err with the error text followed by the standard output, so one string can serve several calls.
int run_quietly(const std::vector<std::string>& args, std::string* err) {
    std::ostringstream e, o;
    auto* old_err = std::cerr.rdbuf(e.rdbuf());
    auto* old_out = std::cout.rdbuf(o.rdbuf());
    int rc = run_command_line(args);
    // The old buffers must go back before e and o are destroyed, or the global streams would keep
    // pointers to dead buffers.
    std::cerr.rdbuf(old_err);
    std::cout.rdbuf(old_out);
    *err = e.str() + o.str();
    return rc;
}

TEST(InstalledPackagesOption, AListThatIsNoPackageNamesIsAUsageErrorNamingTheName) {
    std::string err;
    EXPECT_EQ(run_quietly({"autoplay", "--installed-packages", "com.a,not a name"}, &err), 2);
    EXPECT_NE(err.find("--installed-packages: \"not a name\" is not a package name"), std::string::npos) << err;
    // No x.scn is made here: a missing scenario ends with 1, so the 2 shows that the option is
    // judged before the file is opened.
    EXPECT_EQ(run_quietly({"run", "x.scn", "--installed-packages"}, &err), 2);
    EXPECT_NE(err.find("--installed-packages needs a value"), std::string::npos) << err;
}

TEST(InstalledPackagesOption, ThePackagesAreTheOnesThePageButtonsFind) {
    const char* assets = std::getenv("GIGASTOMP_ASSETS");
    if (!assets) GTEST_SKIP() << "GIGASTOMP_ASSETS is not set";
    testing::TempDir dir;
    dir.write("page.scn",
              "launch\nclick /Canvas/ConsentPopup/AcceptButton\nframes 2\n"
              "click /Canvas/MainMenuPanel/Icons/FacebookIcon\nclick /Canvas/Popups/FacebookPopup/YesButton\n"
              "expect log \"Opening link: fb://page/\"\n");
    std::string err;
    // The space after the comma is part of the test: the second name must still match.
    EXPECT_EQ(run_quietly({"run", dir.file("page.scn"), "--assets", assets, "--installed-packages",
                           "org.x, com.facebook.katana"},
                          &err),
              0)
        << err;
    EXPECT_EQ(run_quietly({"run", dir.file("page.scn"), "--assets", assets}, &err), 1) << err;
}

}  // namespace
}  // namespace gs::cli
