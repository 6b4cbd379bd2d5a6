#include "device/web/fetch_web.h"

#include <emscripten.h>

#include <cstdlib>

namespace {

// The bodies below are JavaScript, which the house style of C++ would spoil.
// clang-format off
// The transfers live on the JavaScript side (Module.gsFetch), keyed by the request's id. The body
// cap is counted as the chunks arrive; the connect time-out runs until the answer's headers, the
// total one until its last byte; a cancel aborts the transfer. The browser follows redirects
// itself, only to http and https.
EM_JS(void, gs_fetch_start, (double id, const char* url, double connect_s, double total_s, double cap), {
    var jobs = Module.gsFetch || (Module.gsFetch = {running: {}, done: []});
    var shown = UTF8ToString(url);
    var ctl = new AbortController();
    var job = {id: id, ctl: ctl, status: 0, error: "", chunks: [], size: 0, why: ""};
    jobs.running[id] = job;
    var stop = function(why) { if (!job.why) { job.why = why; ctl.abort(); } };
    var connect = setTimeout(function() { stop("connect time-out"); }, connect_s * 1000);
    var total = setTimeout(function() { stop("time-out"); }, total_s * 1000);
    var finish = function(error) {
        clearTimeout(connect);
        clearTimeout(total);
        if (!jobs.running[id]) return;  // cancelled
        delete jobs.running[id];
        job.error = error;
        jobs.done.push(job);
    };
    fetch(shown, {signal: ctl.signal, redirect: "follow", cache: "no-store", credentials: "omit"})
        .then(function(response) {
            clearTimeout(connect);
            job.status = response.status;
            var scheme = (response.url || shown).split(":")[0];
            if (scheme !== "http" && scheme !== "https") return finish("redirected away from http and https");
            if (!response.body) return response.arrayBuffer().then(function(b) {
                job.chunks.push(new Uint8Array(b)); job.size = b.byteLength;
                finish(job.size > cap ? "the body is larger than " + cap + " bytes" : "");
            });
            var reader = response.body.getReader();
            var pump = function() {
                return reader.read().then(function(r) {
                    if (r.done) return finish("");
                    job.size += r.value.length;
                    if (job.size > cap) { stop("cap"); return finish("the body is larger than " + cap + " bytes"); }
                    job.chunks.push(r.value);
                    return pump();
                });
            };
            return pump();
        })
        .catch(function(e) { finish(job.why === "cap" ? "" : job.why || ("" + (e && e.message ? e.message : e))); });
});

EM_JS(void, gs_fetch_cancel, (double id), {
    var jobs = Module.gsFetch;
    if (!jobs || !jobs.running[id]) return;
    var job = jobs.running[id];
    delete jobs.running[id];
    job.why = "cancelled";
    job.ctl.abort();
});

EM_JS(int, gs_fetch_running, (), {
    return Module.gsFetch ? Object.keys(Module.gsFetch.running).length : 0;
});

// The next finished transfer: its id (0 when none), with its status, error text and body copied
// into memory the caller frees.
EM_JS(double, gs_fetch_take, (int* status, char** error, char** body, int* size), {
    var jobs = Module.gsFetch;
    if (!jobs || !jobs.done.length) return 0;
    var job = jobs.done.shift();
    HEAP32[status >> 2] = job.status;
    var elen = lengthBytesUTF8(job.error) + 1;
    var e = _malloc(elen);
    stringToUTF8(job.error, e, elen);
    HEAP32[error >> 2] = e;
    var b = _malloc(job.size + 1);
    var at = b;
    job.chunks.forEach(function(c) { HEAPU8.set(c, at); at += c.length; });
    HEAP32[body >> 2] = b;
    HEAP32[size >> 2] = job.error ? 0 : job.size;
    return job.id;
});

// clang-format on
}  // namespace

namespace gs::engine {

FetchWebService::~FetchWebService() {
    for (auto& [id, s] : pending_) {
        gs_fetch_cancel(static_cast<double>(id));
        s->service = nullptr;
        s->done = true;
        s->error = "GET " + s->url_shown + ": cancelled, the engine stopped";
    }
}

int FetchWebService::running_transfers() const { return gs_fetch_running(); }

void FetchWebService::submit(std::shared_ptr<web::detail::State> s, std::string url, const web::Options& opts) {
    s->id = next_id_++;
    s->service = this;
    pending_.emplace(s->id, s);
    const size_t cap = opts.body == web::Body::Image ? web::kMaxImageBytes : web::kMaxTextBytes;
    gs_fetch_start(static_cast<double>(s->id), url.c_str(), opts.connect_timeout, opts.total_timeout,
                   static_cast<double>(cap));
}

void FetchWebService::cancel(web::detail::State& s) {
    gs_fetch_cancel(static_cast<double>(s.id));
    pending_.erase(s.id);
    s.service = nullptr;
}

void FetchWebService::poll() {
    // Each transfer on the JavaScript side is one of pending_ (a cancel drops it from both, a
    // finished one waits there until taken): with none pending, a frame makes no call out to it.
    if (pending_.empty()) return;
    for (;;) {
        int status = 0, size = 0;
        char* error = nullptr;
        char* body = nullptr;
        const auto id = static_cast<uint64_t>(gs_fetch_take(&status, &error, &body, &size));
        if (id == 0) return;
        auto it = pending_.find(id);
        if (it != pending_.end()) {
            web::detail::State& s = *it->second;
            s.done = true;
            s.service = nullptr;
            s.status = status;
            if (error && *error) s.error = "GET " + s.url_shown + ": " + error;
            else s.body.assign(body, static_cast<size_t>(size));
            pending_.erase(it);
        }
        std::free(error);
        std::free(body);
    }
}

}  // namespace gs::engine
