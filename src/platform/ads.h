#pragma once
// The phone's ad networks, simulated on this machine: readiness and outcomes are settings (command
// line, scenario commands) and every request is logged.
#include <string>
#include <string_view>
#include <vector>

namespace gs::ads {

enum class Outcome { Finished, Skipped, Failed };

/// The three networks the game mediates between.
inline constexpr std::string_view kVideo = "video";
inline constexpr std::string_view kMobile = "mobile";
inline constexpr std::string_view kInterstitial = "interstitial";

/// Whether `network` has an ad ready for `placement` (false for unknown names).
bool is_ready(std::string_view network, std::string_view placement);
void set_ready(std::string_view network, std::string_view placement, bool ready);
/// How shown ads end from now on (Finished until set).
Outcome next_outcome();
void set_next_outcome(Outcome o);
/// Records that an ad was shown; returns the outcome it will end with.
Outcome show(std::string_view network, std::string_view placement);
/// Every ad shown so far, as "network/placement".
const std::vector<std::string>& shown();

}  // namespace gs::ads
