#pragma once
// The phone's three ad networks, simulated on this machine. Loads and shows take time; every
// handler and result callback is queued and runs on the main thread at the start of a later frame,
// never inside the call that asked. A handler may outlive what it captured: capture a Ref, not a
// raw pointer. How loads fill and shows end are settings (command line, scenario commands), and
// every request and show is logged with the network's role.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace gs::ads {

/// How a shown video ended, as the video network reports it.
enum class Outcome { Failed = 0, Skipped = 1, Finished = 2 };

/// The three networks, by role.
inline constexpr std::string_view kVideo = "video";
inline constexpr std::string_view kMobile = "mobile";
inline constexpr std::string_view kInterstitial = "interstitial";

/// Whether `network` has an ad ready for `placement` (video: placement id; mobile: ad unit id, any
/// loaded object of it; interstitial: location). False for unknown names.
bool is_ready(std::string_view network, std::string_view placement);
/// Pins readiness, as a tester does: ready stays ready after shows, unready never fills.
void set_ready(std::string_view network, std::string_view placement, bool ready);
/// How shown ads end from now on, on every network (until set, the ad setting decides).
void set_next_outcome(Outcome o);
/// Every ad shown so far, as "network/placement", oldest first.
const std::vector<std::string>& shown();

namespace mobile {

/// An ad request. Built with default options it carries nothing; a player who refused consent is
/// asked for non-personalised ads only.
struct AdRequest {
    std::vector<std::string> keywords;
    std::vector<std::string> test_devices;
    std::map<std::string, std::string> extras;
    bool non_personalised = false;
};

enum class BannerSize { Smart };  ///< spans the screen's width
enum class BannerPosition { Bottom };

/// Handlers of one ad object; any may be empty.
struct AdEvents {
    std::function<void()> loaded;
    std::function<void(const std::string& message)> failed_to_load;
    std::function<void()> opening;
    std::function<void()> closed;
    std::function<void()> left_application;
};

/// Handlers of the shared reward-based video.
struct RewardVideoEvents : AdEvents {
    std::function<void()> started;
    std::function<void(double amount, const std::string& type)> rewarded;
};

/// A banner or interstitial; 0 is none. A released id is never reused.
using AdId = uint64_t;

/// Initialises the network; ads load only after this.
void initialize(std::string_view app_id);
AdId create_banner(std::string_view unit_id, BannerSize size, BannerPosition position, AdEvents events);
/// Starts loading a banner or interstitial; a loaded banner shows by itself.
void load(AdId ad, const AdRequest& request);
AdId create_interstitial(std::string_view unit_id, AdEvents events);
bool is_loaded(AdId interstitial);
/// Shows a loaded interstitial once; it must be loaded again (or replaced) before the next show.
void show(AdId interstitial);
/// Releases a banner or interstitial: its handlers are never called again.
void release(AdId ad);

/// Adds handlers to the shared reward-based video; the id removes them again.
uint64_t subscribe_reward_video(RewardVideoEvents events);
void unsubscribe_reward_video(uint64_t subscription);
void load_reward_video(const AdRequest& request, std::string_view unit_id);
bool reward_video_loaded();
void show_reward_video();

}  // namespace mobile

namespace video {

/// The placement shown when none is named.
inline constexpr std::string_view kDefaultPlacement = "video";

/// Initialises the network; it then loads its placements by itself, and again after each show.
void initialize(std::string_view game_id, bool test_mode);
bool is_ready(std::string_view placement = kDefaultPlacement);
/// Shows a placement; `on_result` gets how it ended, after the show (Failed at once when not ready).
void show(std::string_view placement = kDefaultPlacement, std::function<void(Outcome)> on_result = {});

}  // namespace video

namespace interstitial {

/// The location this game uses.
inline constexpr std::string_view kDefaultLocation = "Default";

/// With automatic caching on, the network caches the default location at once and after every show.
void set_auto_cache(bool on);
bool has_cached(std::string_view location);
void show(std::string_view location);
void cache(std::string_view location);

}  // namespace interstitial

}  // namespace gs::ads
