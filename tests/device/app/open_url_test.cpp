// Links: every one is recorded; a front end with a browser gets the web pages among them, and no
// other scheme, so a link never starts whatever program claims it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/app/app_services.h"
#include "platform/app.h"
#include "support/engine_fixture.h"

namespace gs::testing {
namespace {

class OpenUrlTest : public EngineTest {};

TEST_F(OpenUrlTest, WebPagesGoToTheBrowserWhenThereIsOneAndEveryLinkIsRecorded) {
    auto& app_services = engine->get<gs::engine::AppServices>();
    std::vector<std::string> browsed;
    app::open_url("https://example.org/privacy");
    EXPECT_EQ(app_services.opened_urls.back(), "https://example.org/privacy") << "without a browser: recorded";
    app_services.browser = [&](const std::string& url) {
        browsed.push_back(url);
        return true;
    };
    for (const char* url : {"https://example.org/a", "HTTP://example.org/b", "fb://page/1", "market://details?id=x",
                            "file:///etc/passwd"})
        app::open_url(url);
    EXPECT_EQ(browsed, (std::vector<std::string>{"https://example.org/a", "HTTP://example.org/b"}));
    EXPECT_EQ(app_services.opened_urls.size(), 6u) << "every link is recorded, as before";
    app::open_url("no scheme at all");
    EXPECT_EQ(app_services.opened_urls.size(), 6u) << "refused as before";
    // A browser that fails is said in the log.
    log.clear();
    app_services.browser = [](const std::string&) { return false; };
    app::open_url("https://example.org/c");
    EXPECT_EQ(log.count("The browser did not open \"https://example.org/c\""), 1u);
}

}  // namespace
}  // namespace gs::testing
