#pragma once
// The simulated ad networks. Each ad slot (a video placement, an interstitial location, a mobile ad
// object) loads in real time, so a paused game still sees its ads arrive; handlers wait in a queue
// for the start of the next frame.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/service.h"
#include "platform/ads.h"
#include "platform/random.h"
#include "platform/time.h"

namespace gs::engine {

/// ready: every load fills at once and shows finish; none: nothing ever fills; realistic: loads of
/// 1 to 4 s, most fill, some fail, drawn from the seed.
enum class AdMode { Ready, None, Realistic };
std::optional<AdMode> parse_ad_mode(std::string_view text);
std::string_view ad_mode_name(AdMode mode);

class AdNetworks : public Service {
public:
    explicit AdNetworks(AdMode mode = AdMode::None, uint64_t seed = 1);

    /// Fixed load and show times in place of the mode's own (tests).
    void set_times(Ticks load, Ticks show) { fixed_load_ = load, fixed_show_ = show; }
    /// Completes what is due at real time `now`, then runs the handlers queued before this frame
    /// and those just due. Handlers that queue more run next frame.
    void begin_frame(Ticks now);
    void on_frame_start(const FrameTimes& t) override;

    /// The ad on the screen: which network shows what, until when (real time), and the control a
    /// viewer has in its corner ("" for a video that plays to its end).
    struct Showing {
        std::string network, placement, kind, control;
        Ticks ends = 0;
        uint64_t id = 0;
    };
    const std::optional<Showing>& showing() const { return showing_; }

    bool is_ready(std::string_view network, std::string_view placement) const;
    void set_ready(std::string_view network, std::string_view placement, bool ready);
    void set_next_outcome(ads::Outcome o) { outcome_ = o; }
    const std::vector<std::string>& shown() const { return shown_; }

    void mobile_initialize(std::string_view app_id);
    ads::mobile::AdId create(bool banner, std::string_view unit_id, ads::mobile::AdEvents events);
    void load(ads::mobile::AdId ad, const ads::mobile::AdRequest& request);
    bool is_loaded(ads::mobile::AdId ad) const;
    void show(ads::mobile::AdId ad);
    void release(ads::mobile::AdId ad);
    uint64_t subscribe_reward_video(ads::mobile::RewardVideoEvents events);
    void unsubscribe_reward_video(uint64_t id) { reward_subscribers_.erase(id); }
    void load_reward_video(const ads::mobile::AdRequest& request, std::string_view unit_id);
    bool reward_video_loaded() const;
    void show_reward_video();

    void video_initialize(std::string_view game_id, bool test_mode);
    bool video_ready(std::string_view placement) const;
    void video_show(std::string_view placement, std::function<void(ads::Outcome)> on_result);

    void set_auto_cache(bool on);
    bool has_cached(std::string_view location) const;
    void interstitial_show(std::string_view location);
    void cache(std::string_view location);

private:
    // A load in flight fills or fails at `due`; `id` tells it from a load that was replaced.
    struct Slot {
        enum class State { Empty, Loading, Ready } state = State::Empty;
        Ticks due = 0;
        bool fills = false;
        std::string message;
        uint64_t load_id = 0;
    };
    struct MobileAd {
        bool banner = false;
        std::string unit;
        ads::mobile::AdEvents events;
        Slot slot;
    };
    struct Due {
        Ticks at = 0;
        uint64_t order = 0;
        std::function<void()> run;
    };

    std::optional<bool> pin(std::string_view network, std::string_view placement) const;
    bool slot_ready(const Slot& s, std::string_view network, std::string_view placement) const;
    // Starts a load of the slot that `find_slot` finds (none once it is released); `on_done` runs
    // when it fills or fails, at once for a load that takes no time.
    void start_load(std::function<Slot*()> find_slot, std::string_view network, std::string_view placement,
                    std::function<void(const Slot&)> on_done);
    template <class F>
    std::function<void()> to_ad(ads::mobile::AdId id, F f);
    template <class F>
    std::function<void()> to_subscribers(F f);
    void after(Ticks delay, std::function<void()> run);
    void post(std::function<void()> handler) { queued_.push_back(std::move(handler)); }
    Ticks load_time();
    Ticks show_time();
    bool draw_fill();
    bool draw_click();
    ads::Outcome draw_outcome();
    MobileAd* find(ads::mobile::AdId ad);
    const MobileAd* find(ads::mobile::AdId ad) const;
    void video_load(const std::string& placement);
    void record_show(std::string_view network, std::string_view placement);
    // The ad now on the screen, until its close; the id tells a later show from it.
    uint64_t begin_showing(std::string_view network, std::string_view placement, std::string kind, std::string control,
                           Ticks length);
    void end_showing(uint64_t id);
    std::optional<Showing> showing_;
    uint64_t next_showing_ = 1;

    AdMode mode_;
    random::Generator rng_;
    std::optional<Ticks> fixed_load_, fixed_show_;
    std::optional<ads::Outcome> outcome_;
    Ticks now_ = 0;
    uint64_t next_order_ = 0, next_load_ = 0;
    std::vector<Due> timers_;
    std::vector<std::function<void()>> queued_;
    std::map<std::string, bool, std::less<>> pins_;  // "network/placement"
    std::vector<std::string> shown_;

    bool mobile_ready_ = false;
    std::map<ads::mobile::AdId, MobileAd> mobile_ads_;
    ads::mobile::AdId next_ad_ = 1;
    Slot reward_slot_;
    std::string reward_unit_;
    std::map<uint64_t, ads::mobile::RewardVideoEvents> reward_subscribers_;
    uint64_t next_subscription_ = 1;

    bool video_ready_ = false;
    std::map<std::string, Slot, std::less<>> video_;

    bool auto_cache_ = false;
    std::map<std::string, Slot, std::less<>> locations_;
};

}  // namespace gs::engine
