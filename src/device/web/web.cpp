// What every web service shares: the rules a request keeps before it goes out, and the platform
// API over the running engine's service.
#include "device/web/web.h"

#include <algorithm>

#include "engine/assets/project_settings.h"
#include "platform/log.h"

namespace gs::web {

std::string redact_url(const std::string& url) {
    std::string s = url.substr(0, url.find_first_of("?#"));
    const bool had_query = s.size() != url.size();
    // user:password@ before the host is as secret as a query
    size_t host = s.find("://");
    host = host == std::string::npos ? 0 : host + 3;
    const size_t end = s.find('/', host);
    // The search stops at the first slash after the host, so an @ in the path stays. The last @
    // before it counts, so a password holding an @ is removed whole.
    const size_t at = s.rfind('@', end == std::string::npos ? std::string::npos : end);
    if (at != std::string::npos && at >= host) s.erase(host, at + 1 - host);
    if (had_query) s += "?...";
    return s;
}

}  // namespace gs::web

namespace gs::engine {

web::Image image_of(const std::string& body, const std::string& url_shown, std::string& warning, size_t max_pixels) {
    std::string why;
    // A caller can lower the pixel limit but not raise it above kMaxImagePixels.
    web::Image image = decode_image(body, why, std::min(max_pixels, web::kMaxImagePixels));
    if (image.empty()) warning = "GET " + url_shown + ": not used as an image: " + why;
    return image;
}

web::Request WebService::start(std::string url, const web::Options& opts) {
    auto s = std::make_shared<web::detail::State>();
    // Taken before submit, which receives the url by move.
    s->url_shown = web::redact_url(url);
    s->want_image = opts.body == web::Body::Image;
    s->max_image_pixels = opts.max_image_pixels;
    // An address is read as a C string on every device: a NUL would fetch something other than
    // what is shown.
    const bool clean = std::none_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
    if (!is_web_address(url) || !clean) {
        s->done = true;
        s->error = "GET " + s->url_shown +
                   (clean ? ": only http and https are allowed" : ": a space or control character in the URL");
        return web::Request(s);
    }
    submit(s, std::move(url), opts);
    return web::Request(std::move(s));
}

}  // namespace gs::engine

// ---- the platform API over the current engine ---------------------------------------------------

namespace gs::web {

namespace {
// The accessors return references, so a Request without state needs an object that outlives the
// call.
const std::string& empty_text() {
    static const std::string s;
    return s;
}
const Image& empty_image() {
    static const Image i;
    return i;
}
}  // namespace

Request::Request(std::shared_ptr<detail::State> s) : s_(std::move(s)) {}
Request::Request(Request&&) noexcept = default;
// The request held so far is cancelled before its state is replaced; without the self check,
// assigning a request to itself would cancel it.
Request& Request::operator=(Request&& o) noexcept {
    if (this != &o) {
        cancel();
        s_ = std::move(o.s_);
    }
    return *this;
}
Request::~Request() { cancel(); }

// A moved-from Request has no state and counts as done, so a loop waiting on it ends.
bool Request::done() const { return !s_ || s_->done; }
const std::string& Request::error() const { return s_ ? s_->error : empty_text(); }
const std::string& Request::text() const { return s_ ? s_->body : empty_text(); }
int Request::status() const { return s_ ? s_->status : 0; }

const Image& Request::image() const {
    if (!s_ || !s_->done || !s_->error.empty()) return empty_image();
    // Decoded at most once: a failed decode stores an empty image too, so later calls neither
    // retry nor, thanks to `warned`, log again.
    if (!s_->image) s_->image = engine::image_of(s_->body, s_->url_shown, s_->image_warning, s_->max_image_pixels);
    if (!s_->image_warning.empty() && !s_->warned) {
        s_->warned = true;
        log::warning(s_->image_warning);
    }
    return *s_->image;
}

// Does nothing to a finished request, so destroying one keeps its result. The service is told
// first, while the state is still open, then the state is closed with an error.
void Request::cancel() {
    if (!s_ || s_->done) return;
    if (s_->service) s_->service->cancel(*s_);
    s_->done = true;
    s_->error = "GET " + s_->url_shown + ": cancelled";
}

// Without an engine the caller still gets a finished request with an error, so it needs no
// separate check.
Request get(std::string url, Options options) {
    engine::WebService* service = engine::service_or_null<engine::WebService>();
    if (!service) {
        auto s = std::make_shared<detail::State>();
        s->url_shown = redact_url(url);
        s->done = true;
        s->error = "GET " + s->url_shown + ": no engine running";
        return Request(std::move(s));
    }
    return service->start(std::move(url), options);
}

}  // namespace gs::web
