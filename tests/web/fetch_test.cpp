// The browser's web service (Fetch) under node against a server of the test's own
// (fetch_server.py): the rules every web service keeps, each case a request and what must become
// of it. Runs a slice at a time between turns of the event loop, as the game does.
#include <emscripten.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "device/web/fetch_web.h"

extern "C" void gs_schedule(void (*fn)(void*), void* arg);
extern "C" void gs_run_ended(int code);

namespace {

struct Case {
    const char* name;
    std::string path;  // appended to the server's address; a whole URL when it has a scheme
    gs::web::Options options;
    int status;              // expected; 0 for none
    std::string error_part;  // expected in the error; "" for success
    std::string body;        // expected body on success
    bool cancel_at_once = false;
    int image_width = -1;  // for a picture: its width, 0 for none, and `body` its pixels; -1: no picture
    gs::web::Request request{};
};

struct Run {
    gs::engine::FetchWebService service;
    std::vector<Case> cases;
    double started = 0;
};

int failures = 0;

void check(bool ok, const Case& c, const std::string& what) {
    if (ok) return;
    ++failures;
    std::printf("FAIL %s: %s (status %d, error \"%s\", %zu body bytes)\n", c.name, what.c_str(), c.request.status(),
                c.request.error().c_str(), c.request.text().size());
}

void slice(void* p) {
    auto* run = static_cast<Run*>(p);
    run->service.poll();
    bool all = true;
    for (Case& c : run->cases) all = all && c.request.done();
    const bool late = emscripten_get_now() - run->started > 20000;
    if (!all && !late) {
        gs_schedule(slice, run);
        return;
    }
    for (Case& c : run->cases) {
        check(c.request.done(), c, "not done within 20 s");
        if (c.error_part.empty()) {
            check(c.request.error().empty(), c, "failed");
            if (c.image_width < 0)
                check(c.request.text() == c.body, c, "body \"" + c.request.text().substr(0, 40) + "\"");
            else
                check(c.request.image().width == c.image_width &&
                          std::string(c.request.image().rgba.begin(), c.request.image().rgba.end()) == c.body,
                      c, "a picture " + std::to_string(c.request.image().width) + " wide, not the one sent");
        } else {
            check(c.request.error().find(c.error_part) != std::string::npos, c, "error lacks \"" + c.error_part + "\"");
            check(c.request.text().empty(), c, "a failed request kept a body");
        }
        if (c.status) check(c.request.status() == c.status, c, "status");
    }
    check(run->service.running_transfers() == 0, run->cases.front(), "transfers still running at the end");
    std::printf("fetch_test: %zu cases, %d failure(s)\n", run->cases.size(), failures);
    std::fflush(stdout);
    const int code = failures ? 1 : 0;
    delete run;
    gs_run_ended(code);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: node fetch_test.js SERVER_URL\n");
        gs_run_ended(2);
        return 2;
    }
    const std::string base = argv[1];
    auto* run = new Run;
    gs::web::Options quick;
    quick.connect_timeout = 2;
    quick.total_timeout = 4;
    gs::web::Options image;
    image.body = gs::web::Body::Image;
    auto add = [&](const char* name, std::string path, gs::web::Options o, int status, std::string error,
                   std::string body, bool cancel = false, int image_width = -1) {
        Case c{name, std::move(path), o, status, std::move(error), std::move(body), cancel, image_width};
        run->cases.push_back(std::move(c));
    };
    add("an answer", "/ok", {}, 200, "", "hello");
    add("a redirect followed", "/redirect", {}, 200, "", "hello");
    // The browser refuses it itself, each with its own words; what matters is that it fails and
    // keeps no body, not even the redirect's own.
    add("a redirect to another scheme fails", "/redirect-away", {}, 0, "GET ", "");
    add("a not-found answer keeps its status", "/missing", {}, 404, "", "not here");
    add("a chunked text body over 1 MiB", "/big", {}, 200, "larger than 1048576 bytes", "");
    add("an image body up to 8 MiB", "/big", image, 200, "", std::string(2u << 20, 'x'));
    // Pictures are decoded by the game's own libpng build; an HTML page or a picture whose header
    // claims more than the limit is no picture, with a warning (checked by fetch_server.py).
    add("a picture decoded", "/picture.png", image, 200, "", std::string{10, 20, 30, 40, 50, 60, 70, 80}, false, 2);
    add("an HTML page where a picture was asked for", "/page.html", image, 200, "", "", false, 0);
    add("a picture claiming 100000x100000 pixels", "/huge.png", image, 200, "", "", false, 0);
    add("headers later than the connect time-out", "/slow-headers", quick, 0, "connect time-out", "");
    add("a body trickling past the total time-out", "/slow-body", quick, 200, "time-out", "");
    add("another scheme refused before it goes out", "ftp://127.0.0.1/x", {}, 0, "only http and https", "");
    add("a request given up", "/slow-body", {}, 0, "cancelled", "", true);
    run->started = emscripten_get_now();
    for (Case& c : run->cases) {
        const std::string url = c.path.find("://") != std::string::npos ? c.path : base + c.path;
        c.request = run->service.start(url, c.options);
        if (c.cancel_at_once) c.request.cancel();
    }
    gs_schedule(slice, run);
    return 0;
}
