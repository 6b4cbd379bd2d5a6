#pragma once
// Web requests over one worker thread. The game thread hands requests over and, once per frame,
// takes the finished ones back; the worker never touches what the game thread reads.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/core/service.h"
#include "platform/time.h"
#include "platform/web.h"

namespace gs::engine {
class WebService;
}

namespace gs::web::detail {
// Game-thread only.
struct State {
    uint64_t id = 0;
    std::string url_shown;
    engine::WebService* service = nullptr;  // null once finished or after the engine stopped
    bool done = false;
    bool want_image = false;
    int status = 0;
    std::string error;
    std::string body;
    std::optional<Image> image;  // decoded on the worker for Body::Image, lazily otherwise
    std::string image_warning;
    bool warned = false;
};
}  // namespace gs::web::detail

namespace gs::engine {

/// Decodes PNG or JPEG; on failure an empty image and the reason in `why`.
web::Image decode_image(const std::string& bytes, std::string& why);

class WebService : public Service {
public:
    /// `user_agent` names the app to the servers it asks ("NAME/VERSION").
    explicit WebService(std::string user_agent = "");
    ~WebService();
    WebService(const WebService&) = delete;
    WebService& operator=(const WebService&) = delete;

    /// Hands a GET to the worker; `game_real_ticks` (the unscaled clock) starts the pacing.
    web::Request start(std::string url, const web::Options& opts);
    void cancel(web::detail::State& s);

    /// Takes the finished transfers from the worker and marks their requests done.
    void poll();
    /// Frame step 1: delivers what finished.
    void on_frame_start(const FrameTimes&) override { poll(); }
    /// While a request is in flight the frame holds game time back to real time, so a time-out
    /// means on this machine what it means on a phone.
    bool waits_on_real_time() const override { return !pending_.empty(); }

    /// Requests started and not yet done (game thread's view).
    size_t in_flight() const { return pending_.size(); }
    /// Transfers the worker still runs (a cancelled one leaves at once).
    int running_transfers() const { return running_.load(std::memory_order_acquire); }

private:
    struct Job {
        uint64_t id;
        std::string url;
        std::string url_shown;
        web::Options opts;
    };
    struct Finished {
        uint64_t id;
        int status = 0;
        std::string error;
        std::string body;
        std::optional<web::Image> image;
        std::string image_warning;
    };
    struct Transfer;
    void worker();
    void ensure_worker();
    void wake();

    std::unordered_map<uint64_t, std::shared_ptr<web::detail::State>> pending_;
    uint64_t next_id_ = 1;

    std::mutex mu_;  // guards the three lists and stop_
    std::vector<Job> jobs_;
    std::vector<uint64_t> cancels_;
    std::vector<Finished> finished_;
    bool stop_ = false;
    const std::string user_agent_;  // read by the worker only after it starts
    void* multi_ = nullptr;  // CURLM*: made before the worker starts, freed after it ends
    std::atomic<bool> has_finished_{false};
    std::atomic<int> running_{0};
    std::thread thread_;
};

}  // namespace gs::engine
