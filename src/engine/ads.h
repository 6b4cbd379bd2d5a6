#pragma once
// The simulated ad networks: which placements are ready, how the next ad ends, what was shown.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ads.h"

namespace gs::engine {

class AdNetworks {
public:
    bool is_ready(std::string_view network, std::string_view placement) const;
    void set_ready(std::string_view network, std::string_view placement, bool ready);
    ads::Outcome next_outcome() const { return outcome_; }
    void set_next_outcome(ads::Outcome o) { outcome_ = o; }
    ads::Outcome show(std::string_view network, std::string_view placement);
    /// "network/placement", oldest first.
    const std::vector<std::string>& shown() const { return shown_; }

private:
    std::set<std::string, std::less<>> ready_;  // "network/placement"
    ads::Outcome outcome_ = ads::Outcome::Finished;
    std::vector<std::string> shown_;
};

}  // namespace gs::engine
