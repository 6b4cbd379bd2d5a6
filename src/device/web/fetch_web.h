#pragma once
// Web requests in the browser (and under node): the Fetch API, whose transfers run on the page's
// own event loop between frames. The rules are those of every web service (web.h); what the
// browser decides itself is said where it differs.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "device/web/web.h"

namespace gs::engine {

class FetchWebService final : public WebService {
public:
    FetchWebService() = default;
    ~FetchWebService() override;
    FetchWebService(const FetchWebService&) = delete;
    FetchWebService& operator=(const FetchWebService&) = delete;

    void cancel(web::detail::State& s) override;
    size_t in_flight() const override { return pending_.size(); }
    int running_transfers() const override;
    /// Frame step 1: delivers what finished since the last frame.
    void on_frame_start(const FrameTimes&) override { poll(); }
    void poll();

private:
    void submit(std::shared_ptr<web::detail::State> s, std::string url, const web::Options& opts) override;
    std::unordered_map<uint64_t, std::shared_ptr<web::detail::State>> pending_;
    uint64_t next_id_ = 1;
};

}  // namespace gs::engine
