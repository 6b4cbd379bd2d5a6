// The --ads and --config-url options: a value that is no setting stops the command before anything
// runs.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/cli.h"

namespace gs::cli {
namespace {

TEST(AdsOption, AnUnknownOrMissingSettingIsAUsageErrorThatNamesIt) {
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const Case cases[] = {
        {{"autoplay", "--ads", "always"}, "--ads takes ready, none or realistic, got always"},
        {{"run", "x.scn", "--ads", "Ready"}, "--ads takes ready, none or realistic, got Ready"},
        {{"autoplay", "--ads"}, "--ads needs a value"},
        // The service's address carries the password in its query: only a web address may have it.
        {{"autoplay", "--config-url", "file:///etc/passwd"}, "--config-url takes an http:// or https:// address"},
        {{"play", "--config-url"}, "--config-url needs a value"},
    };
    for (const Case& c : cases) {
        std::ostringstream err;
        auto* old = std::cerr.rdbuf(err.rdbuf());
        int rc = run_command_line(c.args);
        std::cerr.rdbuf(old);
        EXPECT_EQ(rc, 2) << c.says;
        EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
    }
}

}  // namespace
}  // namespace gs::cli
