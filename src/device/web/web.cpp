// The worker thread drives every transfer through one curl multi handle; the game thread only
// swaps lists under a lock, so a frame costs the same whatever the network does.
#include "device/web/web.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/log.h"

namespace gs::web {

std::string redact_url(const std::string& url) {
    std::string s = url.substr(0, url.find_first_of("?#"));
    const bool had_query = s.size() != url.size();
    // user:password@ before the host is as secret as a query
    size_t host = s.find("://");
    host = host == std::string::npos ? 0 : host + 3;
    const size_t end = s.find('/', host);
    const size_t at = s.rfind('@', end == std::string::npos ? std::string::npos : end);
    if (at != std::string::npos && at >= host) s.erase(host, at + 1 - host);
    if (had_query) s += "?...";
    return s;
}

}  // namespace gs::web

namespace gs::engine {

namespace {

bool allowed_scheme(const std::string& url) {
    const size_t colon = url.find("://");
    if (colon == std::string::npos) return false;
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme == "http" || scheme == "https";
}

long clamp_ms(double seconds, double fallback) {
    if (!std::isfinite(seconds) || seconds <= 0) seconds = fallback;
    return static_cast<long>(std::clamp(std::llround(seconds * 1000), 1LL, 3'600'000LL));
}

std::string seconds_text(long ms) { return log::num(ms / 1000.0) + " s"; }

std::once_flag g_curl_init;

// A downloaded image, or an empty one and in `warning` why the body is not used as one.
web::Image image_of(const std::string& body, const std::string& url_shown, std::string& warning) {
    std::string why;
    web::Image image = decode_image(body, why);
    if (image.empty()) warning = "GET " + url_shown + ": not used as an image: " + why;
    return image;
}

}  // namespace

struct WebService::Transfer {
    uint64_t id = 0;
    CURL* easy = nullptr;
    std::string url_shown;
    std::string body;
    size_t cap = 0;
    bool over_cap = false;
    bool want_image = false;
    long connect_ms = 0;
    long total_ms = 0;

    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
    }
    // Counted as the bytes arrive: a chunked answer announces no length to check up front.
    static size_t write(char* data, size_t size, size_t n, void* self) {
        auto* t = static_cast<Transfer*>(self);
        const size_t bytes = size * n;
        if (bytes > t->cap - t->body.size()) {
            t->over_cap = true;
            return 0;  // anything short of `bytes` makes curl abort the transfer
        }
        t->body.append(data, bytes);
        return bytes;
    }

    static std::unique_ptr<Transfer> open(const Job& j, CURLM* multi, const std::string& user_agent);
    bool set_rules(const std::string& url, const std::string& user_agent);
    std::string failure(CURLcode code, long status) const;
    Finished result(CURLcode code);
};

// A job's transfer, added to the multi handle; null when curl refuses any part of it.
std::unique_ptr<WebService::Transfer> WebService::Transfer::open(const Job& j, CURLM* multi,
                                                                  const std::string& user_agent) {
    auto t = std::make_unique<Transfer>();
    t->id = j.id;
    t->url_shown = j.url_shown;
    t->want_image = j.opts.body == web::Body::Image;
    t->cap = t->want_image ? web::kMaxImageBytes : web::kMaxTextBytes;
    t->connect_ms = clamp_ms(j.opts.connect_timeout, 10);
    t->total_ms = clamp_ms(j.opts.total_timeout, 30);
    t->easy = curl_easy_init();
    if (!t->easy || !t->set_rules(j.url, user_agent) || curl_multi_add_handle(multi, t->easy) != CURLM_OK) return nullptr;
    return t;
}

// The rules every request keeps: schemes, redirects, time-outs, the body cap, TLS verification.
bool WebService::Transfer::set_rules(const std::string& url, const std::string& user_agent) {
    CURL* e = easy;
    bool ok = true;
    ok = ok && curl_easy_setopt(e, CURLOPT_URL, url.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_MAXREDIRS, 3L) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, connect_ms) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, total_ms) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    // A declared length over the cap is refused before the body starts.
    ok = ok && curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(cap)) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::write) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_WRITEDATA, this) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_PRIVATE, this) == CURLE_OK;
    if (!user_agent.empty()) ok = ok && curl_easy_setopt(e, CURLOPT_USERAGENT, user_agent.c_str()) == CURLE_OK;
    return ok;
}

// What went wrong, as the log says it; empty for a whole answer with a 2xx status.
std::string WebService::Transfer::failure(CURLcode code, long status) const {
    const std::string what = "GET " + url_shown + ": ";
    if (code == CURLE_OK)
        return status < 200 || status > 299 ? what + "answered with HTTP status " + std::to_string(status) : "";
    if ((code == CURLE_WRITE_ERROR && over_cap) || code == CURLE_FILESIZE_EXCEEDED)
        return what + "body larger than " + std::to_string(cap) + " bytes, the cap for " + (want_image ? "an image" : "text");
    if (code == CURLE_UNSUPPORTED_PROTOCOL) return what + "only http and https are allowed, also after a redirect";
    if (code == CURLE_TOO_MANY_REDIRECTS) return what + "more than 3 redirects";
    if (code == CURLE_OPERATION_TIMEDOUT) {
        // Which clock ran out shows in the time spent: a reused connection has no connect time of
        // its own to look at.
        curl_off_t spent_us = 0;
        curl_easy_getinfo(easy, CURLINFO_TOTAL_TIME_T, &spent_us);
        const bool whole = total_ms <= connect_ms || spent_us >= (total_ms - 20) * 1000LL;
        return whole ? what + "no complete answer within " + seconds_text(total_ms)
                     : what + "no connection within " + seconds_text(connect_ms);
    }
    if (code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE)
        return what + "the server's TLS certificate is not trusted";
    // curl's fixed texts, never its error buffer: that can quote the URL with its query.
    return what + curl_easy_strerror(code);
}

// What the game thread receives: the failure, or the body (and the image decoded from it, here
// on the worker, when one was asked for).
WebService::Finished WebService::Transfer::result(CURLcode code) {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    Finished f{id};
    f.status = static_cast<int>(status);
    f.error = failure(code, status);
    if (!f.error.empty()) return f;
    f.body = std::move(body);
    if (want_image) f.image = image_of(f.body, url_shown, f.image_warning);
    return f;
}

WebService::WebService(std::string user_agent) : user_agent_(std::move(user_agent)) {}

WebService::~WebService() {
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mu_);
            stop_ = true;
        }
        wake();
        thread_.join();
    }
    if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
    for (auto& [id, s] : pending_) {
        s->service = nullptr;
        s->done = true;
        s->error = "GET " + s->url_shown + ": cancelled, the engine stopped";
    }
}

void WebService::ensure_worker() {
    if (thread_.joinable()) return;
    std::call_once(g_curl_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi_ = curl_multi_init();
    thread_ = std::thread([this] { worker(); });
}

void WebService::wake() {
    if (multi_) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

web::Request WebService::start(std::string url, const web::Options& opts) {
    auto s = std::make_shared<web::detail::State>();
    s->url_shown = web::redact_url(url);
    s->want_image = opts.body == web::Body::Image;
    // curl reads the URL as a C string: a NUL would fetch something other than what is shown.
    const bool clean = std::none_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
    if (!allowed_scheme(url) || !clean) {
        s->done = true;
        s->error = "GET " + s->url_shown + (clean ? ": only http and https are allowed" : ": a space or control character in the URL");
        return web::Request(std::move(s));
    }
    s->id = next_id_++;
    s->service = this;
    pending_.emplace(s->id, s);
    ensure_worker();
    {
        std::lock_guard<std::mutex> lock(mu_);
        jobs_.push_back(Job{s->id, std::move(url), s->url_shown, opts});
    }
    wake();
    return web::Request(std::move(s));
}

void WebService::cancel(web::detail::State& s) {
    pending_.erase(s.id);
    s.service = nullptr;
    {
        std::lock_guard<std::mutex> lock(mu_);
        cancels_.push_back(s.id);
    }
    wake();
}

void WebService::poll() {
    if (!has_finished_.load(std::memory_order_acquire)) return;
    std::vector<Finished> got;
    {
        std::lock_guard<std::mutex> lock(mu_);
        got.swap(finished_);
        has_finished_.store(false, std::memory_order_relaxed);
    }
    for (Finished& f : got) {
        auto it = pending_.find(f.id);
        if (it == pending_.end()) continue;  // cancelled while the answer was on its way
        web::detail::State& s = *it->second;
        s.done = true;
        s.service = nullptr;
        s.status = f.status;
        s.error = std::move(f.error);
        s.body = std::move(f.body);
        s.image = std::move(f.image);
        s.image_warning = std::move(f.image_warning);
        pending_.erase(it);
    }
}

void WebService::worker() {
    auto* multi = static_cast<CURLM*>(multi_);
    std::unordered_map<uint64_t, std::unique_ptr<Transfer>> active;
    std::vector<Job> jobs;
    std::vector<uint64_t> cancels;
    std::vector<Finished> out;
    auto drop = [&](uint64_t id) {
        auto it = active.find(id);
        if (it == active.end()) return;
        curl_multi_remove_handle(multi, it->second->easy);
        active.erase(it);
    };
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mu_);
            if (stop_) break;
            jobs.swap(jobs_);
            cancels.swap(cancels_);
        }
        for (Job& j : jobs) {
            if (auto t = Transfer::open(j, multi, user_agent_)) active.emplace(j.id, std::move(t));
            else out.push_back(Finished{j.id, 0, "GET " + j.url_shown + ": could not start the request"});
        }
        jobs.clear();
        for (uint64_t id : cancels) drop(id);
        cancels.clear();
        running_.store(static_cast<int>(active.size()), std::memory_order_release);

        int still = 0;
        curl_multi_perform(multi, &still);
        int left = 0;
        while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
            if (m->msg != CURLMSG_DONE) continue;
            Transfer* t = nullptr;
            curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
            out.push_back(t->result(m->data.result));
            drop(t->id);
        }
        running_.store(static_cast<int>(active.size()), std::memory_order_release);
        if (!out.empty()) {
            std::lock_guard<std::mutex> lock(mu_);
            for (Finished& f : out) finished_.push_back(std::move(f));
            has_finished_.store(true, std::memory_order_release);
            out.clear();
        }
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    for (auto& [id, t] : active) curl_multi_remove_handle(multi, t->easy);
    active.clear();
    running_.store(0, std::memory_order_release);
}

}  // namespace gs::engine

// ---- the platform API over the current engine ---------------------------------------------------

namespace gs::web {

namespace {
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
Request& Request::operator=(Request&& o) noexcept {
    if (this != &o) {
        cancel();
        s_ = std::move(o.s_);
    }
    return *this;
}
Request::~Request() { cancel(); }

bool Request::done() const { return !s_ || s_->done; }
const std::string& Request::error() const { return s_ ? s_->error : empty_text(); }
const std::string& Request::text() const { return s_ ? s_->body : empty_text(); }
int Request::status() const { return s_ ? s_->status : 0; }

const Image& Request::image() const {
    if (!s_ || !s_->done || !s_->error.empty()) return empty_image();
    if (!s_->image) s_->image = engine::image_of(s_->body, s_->url_shown, s_->image_warning);
    if (!s_->image_warning.empty() && !s_->warned) {
        s_->warned = true;
        log::warning(s_->image_warning);
    }
    return *s_->image;
}

void Request::cancel() {
    if (!s_ || s_->done) return;
    if (s_->service) s_->service->cancel(*s_);
    s_->done = true;
    s_->error = "GET " + s_->url_shown + ": cancelled";
}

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
