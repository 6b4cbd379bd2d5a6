#pragma once
// An ad service that records what it is asked, for tests of its callers. Claim the role with
// roles::ad_service.claim(*fake) on an object of the test's own.
#include <string>
#include <vector>

#include "game/mission/Roles.h"
#include "platform/reflect.h"
#include "platform/scene.h"

namespace gs::testing {

class FakeAds : public Component, public AdServiceRole {
public:
    /// "ShowAdds", "LogEvent NAME", "ShowRewardedAd TYPE REWARD", in order.
    std::vector<std::string> calls;
    /// What ShowRewardedAd answers: whether a video started.
    bool video_starts = true;
    void ShowAdds() override { calls.push_back("ShowAdds"); }
    void LogEvent(const std::string& name) override { calls.push_back("LogEvent " + name); }
    bool ShowRewardedAd(const std::string& type, int reward) override {
        calls.push_back("ShowRewardedAd " + type + " " + std::to_string(reward));
        return video_starts;
    }
};

}  // namespace gs::testing
