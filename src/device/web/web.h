#pragma once
// Web requests, the device service behind platform/web.h: what every implementation shares (the
// state a Request holds, the rules checked before anything goes out) and the interface each kind
// of device implements.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/service.h"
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
    size_t max_image_pixels = web::kMaxImagePixels;
    int status = 0;
    std::string error;
    std::string body;
    std::optional<Image> image;  // decoded on the worker for Body::Image, lazily otherwise
    std::string image_warning;
    bool warned = false;
};
}  // namespace gs::web::detail

namespace gs::engine {

/// Decodes PNG or JPEG of at most `max_pixels` (and kMaxImageSide a side, checked from the header
/// before any pixel is allocated); on failure an empty image and the reason in `why`.
web::Image decode_image(const std::string& bytes, std::string& why, size_t max_pixels = web::kMaxImagePixels);

/// Web requests as a kind of device provides them (libcurl on a worker thread on the desktop:
/// curl_web.h). Every implementation keeps the same rules: `start` refuses what they forbid before
/// anything goes out, answers are delivered at the start of a frame, and a request given up is
/// cancelled.
class WebService : public Service {
public:
    /// Starts a GET, or gives a request that is already done with the reason when the address
    /// breaks the rules (a scheme other than http and https, a space or control character).
    web::Request start(std::string url, const web::Options& opts);
    /// The request's owner gave it up: its transfer stops and its answer, if any, is dropped.
    virtual void cancel(web::detail::State& s) = 0;
    /// Requests started and not yet done (game thread's view).
    virtual size_t in_flight() const = 0;
    /// Transfers still running on the device's side (a cancelled one leaves at once).
    virtual int running_transfers() const = 0;
    /// While a request is in flight the frame holds game time back to real time, so a time-out
    /// means on this machine what it means on a phone.
    bool waits_on_real_time() const override { return in_flight() > 0; }

protected:
    /// Hands a request that keeps the rules to the device; `s` is its state, shared with the
    /// Request the caller holds.
    virtual void submit(std::shared_ptr<web::detail::State> s, std::string url, const web::Options& opts) = 0;
};

/// A downloaded image, or an empty one and in `warning` why the body is not used as one.
web::Image image_of(const std::string& body, const std::string& url_shown, std::string& warning,
                    size_t max_pixels = web::kMaxImagePixels);

}  // namespace gs::engine
