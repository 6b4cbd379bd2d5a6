#pragma once
// Web requests over libcurl's multi interface on one worker thread. The game thread hands
// requests over and, once per frame, takes the finished ones back; the worker never touches what
// the game thread reads.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "device/web/web.h"

namespace gs::engine {

class CurlWebService final : public WebService {
public:
    /// `user_agent` names the app to the servers it asks ("NAME/VERSION"); empty: curl's own none.
    explicit CurlWebService(std::string user_agent = "");
    ~CurlWebService() override;
    CurlWebService(const CurlWebService&) = delete;
    CurlWebService& operator=(const CurlWebService&) = delete;

    void cancel(web::detail::State& s) override;
    size_t in_flight() const override { return pending_.size(); }
    int running_transfers() const override { return running_.load(std::memory_order_acquire); }
    /// Takes the finished transfers from the worker and marks their requests done.
    void poll();
    /// Frame step 1: delivers what finished.
    void on_frame_start(const FrameTimes&) override { poll(); }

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
    void submit(std::shared_ptr<web::detail::State> s, std::string url, const web::Options& opts) override;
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
    void* multi_ = nullptr;         // CURLM*: made before the worker starts, freed after it ends
    std::atomic<bool> has_finished_{false};
    std::atomic<int> running_{0};
    std::thread thread_;
};

}  // namespace gs::engine
