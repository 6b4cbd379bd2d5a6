// The worker thread drives every transfer through one curl multi handle; the game thread only
// swaps lists under a lock, so a frame costs the same whatever the network does.
#include "device/web/curl_web.h"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>

#include "platform/log.h"

namespace gs::engine {

namespace {

long clamp_ms(double seconds, double fallback) {
    if (!std::isfinite(seconds) || seconds <= 0) seconds = fallback;
    return static_cast<long>(std::clamp(std::llround(seconds * 1000), 1LL, 3'600'000LL));
}

std::string seconds_text(long ms) { return log::num(ms / 1000.0) + " s"; }

std::once_flag g_curl_init;

}  // namespace

struct CurlWebService::Transfer {
    uint64_t id = 0;
    CURL* easy = nullptr;
    std::string url_shown;
    std::string body;
    size_t cap = 0;
    bool over_cap = false;
    bool want_image = false;
    size_t max_image_pixels = web::kMaxImagePixels;
    size_t header_bytes = 0;
    bool headers_over_cap = false;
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

    // Every response's header lines (redirects too) count against one cap. curl's own limit
    // answers "Out of memory", which says nothing true about what happened.
    static size_t header(char*, size_t size, size_t n, void* self) {
        auto* t = static_cast<Transfer*>(self);
        t->header_bytes += size * n;
        if (t->header_bytes > web::kMaxHeaderBytes) {
            t->headers_over_cap = true;
            return 0;
        }
        return size * n;
    }

    static std::unique_ptr<Transfer> open(const Job& j, CURLM* multi, const std::string& user_agent);
    bool set_rules(const std::string& url, const std::string& user_agent);
    std::string failure(CURLcode code, long status) const;
    Finished result(CURLcode code);
};

// A job's transfer, added to the multi handle; null when curl refuses any part of it.
std::unique_ptr<CurlWebService::Transfer> CurlWebService::Transfer::open(const Job& j, CURLM* multi,
                                                                         const std::string& user_agent) {
    auto t = std::make_unique<Transfer>();
    t->id = j.id;
    t->url_shown = j.url_shown;
    t->want_image = j.opts.body == web::Body::Image;
    t->max_image_pixels = j.opts.max_image_pixels;
    t->cap = t->want_image ? web::kMaxImageBytes : web::kMaxTextBytes;
    t->connect_ms = clamp_ms(j.opts.connect_timeout, 10);
    t->total_ms = clamp_ms(j.opts.total_timeout, 30);
    t->easy = curl_easy_init();
    if (!t->easy || !t->set_rules(j.url, user_agent) || curl_multi_add_handle(multi, t->easy) != CURLM_OK)
        return nullptr;
    return t;
}

// The rules every request keeps: schemes, redirects, time-outs, the body cap, TLS verification.
bool CurlWebService::Transfer::set_rules(const std::string& url, const std::string& user_agent) {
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
    ok = ok && curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::header) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_HEADERDATA, this) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_PRIVATE, this) == CURLE_OK;
    if (!user_agent.empty()) ok = ok && curl_easy_setopt(e, CURLOPT_USERAGENT, user_agent.c_str()) == CURLE_OK;
    return ok;
}

// What went wrong, as the log says it; empty for a whole answer with a 2xx status.
std::string CurlWebService::Transfer::failure(CURLcode code, long status) const {
    const std::string what = "GET " + url_shown + ": ";
    if (code == CURLE_OK)
        return status < 200 || status > 299 ? what + "answered with HTTP status " + std::to_string(status) : "";
    // A single line over curl's own limit never reaches the count and comes back as "out of
    // memory" before any body.
    if (headers_over_cap || (code == CURLE_OUT_OF_MEMORY && body.empty()))
        return what + "response headers larger than " + std::to_string(web::kMaxHeaderBytes) + " bytes";
    if ((code == CURLE_WRITE_ERROR && over_cap) || code == CURLE_FILESIZE_EXCEEDED)
        return what + "body larger than " + std::to_string(cap) + " bytes, the cap for " +
               (want_image ? "an image" : "text");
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
CurlWebService::Finished CurlWebService::Transfer::result(CURLcode code) {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    Finished f{id};
    f.status = static_cast<int>(status);
    f.error = failure(code, status);
    if (!f.error.empty()) return f;
    f.body = std::move(body);
    if (want_image) f.image = image_of(f.body, url_shown, f.image_warning, max_image_pixels);
    return f;
}

CurlWebService::CurlWebService(std::string user_agent) : user_agent_(std::move(user_agent)) {}

CurlWebService::~CurlWebService() {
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

void CurlWebService::ensure_worker() {
    if (thread_.joinable()) return;
    std::call_once(g_curl_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi_ = curl_multi_init();
    thread_ = std::thread([this] { worker(); });
}

void CurlWebService::wake() {
    if (multi_) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void CurlWebService::submit(std::shared_ptr<web::detail::State> s, std::string url, const web::Options& opts) {
    s->id = next_id_++;
    s->service = this;
    pending_.emplace(s->id, s);
    ensure_worker();
    {
        std::lock_guard<std::mutex> lock(mu_);
        jobs_.push_back(Job{s->id, std::move(url), s->url_shown, opts});
    }
    wake();
}

void CurlWebService::cancel(web::detail::State& s) {
    pending_.erase(s.id);
    s.service = nullptr;
    {
        std::lock_guard<std::mutex> lock(mu_);
        cancels_.push_back(s.id);
    }
    wake();
}

void CurlWebService::poll() {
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

void CurlWebService::worker() {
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
