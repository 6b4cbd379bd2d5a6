// Web requests against servers on loopback, honest and hostile: the answer arrives at the start
// of a frame, every limit ends in an error that names the URL (never its query), a request given
// up stops its transfer, and while one is in flight game time does not outrun real time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "device/web/web.h"
#include "platform/reflect.h"
#include "platform/scene.h"
#include "platform/web.h"
#include "support/engine_fixture.h"
#include "support/image_bytes.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"

namespace gs::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Gives up on a request with a time-out of its own, as a game routine does: the request is a local
// of the routine, so the routine's end (or its object's) is the request's end.
class Fetcher : public Component {
public:
    std::string url;
    // Stays false if the answer arrives in time, and also while the routine is still waiting, so
    // read it once the time-out has surely passed.
    bool gave_up = false;
    // Starts the request, then waits for whichever comes first, the answer or give_up_after
    // seconds on time::now(). It does not call cancel(): leaving the coroutine destroys `r`, and
    // that alone has to stop the transfer.
    Routine fetch(double give_up_after) {
        web::Request r = web::get(url);
        const double start = time::now();
        // The lambda may capture by reference because `r` and `start` live in the coroutine's
        // frame, which outlasts the wait.
        co_await until([&] { return r.done() || time::now() - start > give_up_after; });
        // Asks again instead of trusting the clock: if the answer and the deadline fall on the
        // same check, the answer wins.
        gave_up = !r.done();
    }
};
GS_REGISTER(Fetcher)

class Web : public EngineTest {
protected:
    LoopbackServer server;
    // Written by the server's handler threads and read by the test thread, hence atomic. Tests use
    // it to learn that bytes are really flowing before they give a request up.
    std::atomic<int> stream_writes{0};
    std::atomic<bool> stream_closed{false};

    // Registers every route before the server starts, so the route table does not change while
    // server threads look things up in it.
    void SetUp() override {
        auto& h = server.http;
        h.Get("/hello",
              [](const httplib::Request&, httplib::Response& res) { res.set_content("hi there", "text/plain"); });
        h.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        // Header lines past any sense: one of 1 MiB, or 2,000 of 100 bytes.
        h.Get("/big-header", [](const httplib::Request&, httplib::Response& res) {
            // 1 << 20 is 1,048,576 bytes, sixteen times the 65,536 allowed for headers, in a
            // single line.
            res.set_header("X-Big", std::string(1 << 20, 'a'));
            res.set_content("body", "text/plain");
        });
        h.Get("/many-headers", [](const httplib::Request&, httplib::Response& res) {
            // Here each line is small and the sum is not: 2000 values of 100 bytes are 200,000
            // bytes before names are counted. The names differ so that they stay separate headers.
            for (int i = 0; i < 2000; ++i) res.set_header("X-H" + std::to_string(i), std::string(100, 'b'));
            res.set_content("body", "text/plain");
        });
        h.Get("/html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<!doctype html><html><body>not a picture</body></html>", "text/html");
        });
        h.Get("/png", [](const httplib::Request&, httplib::Response& res) {
            // Two pixels of four bytes each; the test compares these eight values after decoding.
            res.set_content(png_bytes(2, 1, {10, 20, 30, 40, 50, 60, 70, 80}), "image/png");
        });
        h.Get("/huge.png", [](const httplib::Request&, httplib::Response& res) {
            // The data holds one pixel but the size claimed is 100000x100000, which at four bytes
            // a pixel would be 40 GB. It has to be refused on the claim, before memory is set
            // aside for it.
            res.set_content(png_claiming(png_bytes(1, 1, {1, 2, 3, 4}), 100000, 100000), "image/png");
        });
        h.Get("/declared-too-long", [](const httplib::Request&, httplib::Response& res) {
            // One byte over the text cap of 1,048,576. set_content sends a Content-Length, so the
            // client can know the size before the body comes.
            res.set_content(std::string((1u << 20) + 1, 'x'), "text/plain");
        });
        h.Get("/to-file",
              [](const httplib::Request&, httplib::Response& res) { res.set_redirect("file:///etc/passwd"); });
        // Redirects to itself, so the count of redirects is what ends it.
        h.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
        // /hop/N takes N + 1 redirects to reach /hello: /hop/2 goes to /hop/1, /hop/0 and then
        // /hello, which makes three. The pattern takes a single digit, so stoi cannot fail or
        // overflow.
        h.Get(R"(/hop/(\d))", [](const httplib::Request& req, httplib::Response& res) {
            const int n = std::stoi(req.matches[1]);
            res.set_redirect(n == 0 ? "/hello" : "/hop/" + std::to_string(n - 1));
        });
        h.Get("/endless", [this](const httplib::Request&, httplib::Response& res) {
            // Chunked, so no length is announced and the client has to count bytes as they arrive.
            // 64 chunks of 16 KiB are exactly 1,048,576 bytes; the next one breaks the text cap.
            res.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& sink) {
                const std::string chunk(16 * 1024, 'x');
                while (!server.stopping && sink.write(chunk.data(), chunk.size())) ++stream_writes;
                // Reached when a write fails, which means the client has closed the connection, or
                // when the server is stopping.
                stream_closed = true;
                return false;
            });
        });
        h.Get("/drip", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& sink) {
                // One byte every 10 ms: too slow to reach a size cap during a test, so the stream
                // lasts until the client goes away.
                while (!server.stopping && sink.write("x", 1)) {
                    ++stream_writes;
                    server.nap(10ms);
                }
                stream_closed = true;
                return false;
            });
        });
        h.Get("/trickle", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& sink) {
                // Ten bytes a second apart, about 10 s in all. Data keeps coming, so a limit on
                // silence of more than a second would not catch it; the limit on the total time
                // must.
                for (int i = 0; i < 10 && !server.stopping; ++i) {
                    if (!sink.write("x", 1)) break;
                    server.nap(1000ms);
                }
                // Ends the chunked body properly, so a client that waited long enough would get a
                // complete answer.
                sink.done();
                return true;
            });
        });
        h.Get("/late", [this](const httplib::Request&, httplib::Response& res) {
            server.nap(400ms);
            res.set_content("late", "text/plain");
        });
        server.start();
    }

    // Frames until the request is done; a real-time guard so a broken limit fails instead of hanging.
    void finish(const web::Request& r, std::chrono::milliseconds guard = 2500ms) {
        // Uses the real clock, since the server answers in real time however many frames have run.
        const auto end = Clock::now() + guard;
        while (!r.done() && Clock::now() < end) frames(1);
        // An ASSERT in a helper returns from the helper alone, so the calling test goes on and its
        // own checks may fail as well.
        ASSERT_TRUE(r.done()) << "no answer within the guard";
    }
    // Polls every 5 ms without running a frame, so use it for what other threads change, such as
    // the server's counters or the number of running transfers. A condition that needs a frame
    // would just run into the guard.
    bool eventually(const std::function<bool()>& f, std::chrono::milliseconds guard = 2000ms) {
        const auto end = Clock::now() + guard;
        while (!f() && Clock::now() < end) std::this_thread::sleep_for(5ms);
        // Asks once more, so a condition that came true during the last sleep still counts.
        return f();
    }
};

TEST_F(Web, TheAnswerArrivesAtTheStartOfALaterFrame) {
    web::Request r = web::get(server.url("/hello"));
    std::this_thread::sleep_for(200ms);  // long enough for loopback; still nothing without a frame
    // The transfer has had time to end in the background, but its result is handed over by a
    // frame, so game code does not see a request change halfway through one.
    EXPECT_FALSE(r.done());
    EXPECT_EQ(r.text(), "");
    finish(r);
    EXPECT_EQ(r.error(), "");
    EXPECT_EQ(r.status(), 200);
    EXPECT_EQ(r.text(), "hi there");
    // A finished request leaves the service's count even though its handle `r` is still alive.
    EXPECT_EQ(engine->get<gs::engine::WebService>().in_flight(), 0u);
}

// Runs the cases one after another, each with a fresh request. A failure must give the exact error
// and an empty text, so no part of a refused body leaks out; a success must give no error and some
// text.
TEST_F(Web, EveryLimitEndsInAnErrorNamingTheUrl) {
    struct Case {
        const char* path;
        web::Options opts;
        const char* error;  // "" when it succeeds
    };
    web::Options quick;
    // Half a second, well below the 10 s that /trickle needs.
    quick.total_timeout = 0.5;
    web::Options image;
    image.body = web::Body::Image;
    const Case cases[] = {
        {"/missing", {}, "answered with HTTP status 404"},
        {"/endless", {}, "body larger than 1048576 bytes, the cap for text"},
        {"/declared-too-long", {}, "body larger than 1048576 bytes, the cap for text"},
        {"/declared-too-long", image, ""},  // an image may be larger than text
        {"/to-file", {}, "only http and https are allowed, also after a redirect"},
        {"/loop", {}, "more than 3 redirects"},
        {"/hop/2", {}, ""},  // three redirects: the most allowed
        {"/hop/3", {}, "more than 3 redirects"},
        {"/trickle", quick, "no complete answer within 0.5 s"},
        {"/big-header", {}, "response headers larger than 65536 bytes"},
        {"/many-headers", {}, "response headers larger than 65536 bytes"},
    };
    for (const Case& c : cases) {
        const auto started = Clock::now();
        web::Request r = web::get(server.url(c.path), c.opts);
        finish(r);
        if (*c.error == '\0') {
            EXPECT_EQ(r.error(), "") << c.path;
            // Holds for the image case too: text() returns the raw body, whatever kind was asked
            // for.
            EXPECT_FALSE(r.text().empty()) << c.path;
        } else {
            // The URL named is the one the caller asked for, not where a redirect led: the
            // /to-file error names /to-file, not the file: address.
            EXPECT_EQ(r.error(), "GET " + server.url(c.path) + ": " + c.error) << c.path;
            EXPECT_EQ(r.text(), "") << c.path;
        }
        if (std::string(c.path) == "/trickle") {
            // finish() would accept an answer after up to 2.5 s, too loose to prove a 0.5 s
            // time-out, so this case gets a tighter bound of its own.
            EXPECT_LT(Clock::now() - started, 1500ms) << "the time-out was late";
        }
    }
    // A request can be done before its transfer has wound up on its own thread, so this count is
    // waited for, not read once.
    EXPECT_TRUE(eventually([&] { return engine->get<gs::engine::WebService>().running_transfers() == 0; }));
}

TEST_F(Web, TransportErrorsAndRefusedSchemes) {
    // Started just to be given a free port; once it has stopped, a connection to that port is
    // refused.
    LoopbackServer gone;
    gone.start();
    const std::string dead = gone.url("/x");
    gone.stop();  // the port is free again: nothing listens there
    web::Request refused = web::get(dead);
    finish(refused);
    EXPECT_NE(refused.error().find("GET " + dead + ": "), std::string::npos) << refused.error();
    // The rest of the text is left unchecked; the URL and the word "connect" are what a reader of
    // the log needs.
    EXPECT_NE(refused.error().find("connect"), std::string::npos) << refused.error();

    // The scheme is checked inside web::get(), before any transfer exists, so done() holds with no
    // frame run. The last entry has no scheme at all and is refused like the others.
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://h/", "127.0.0.1/no-scheme"}) {
        web::Request r = web::get(url);
        EXPECT_TRUE(r.done()) << url << ": refused at once, no frame needed";
        EXPECT_NE(r.error().find("only http and https are allowed"), std::string::npos) << url;
    }
    // The zero byte is added as a std::string, since in a plain literal it would end the text and
    // the URL would pass as a good one. The check has to cover the whole length, not stop at the
    // zero.
    for (std::string url :
         {server.url("/hello") + std::string(1, '\0') + "x", server.url("/he llo"), server.url("/a\nb")}) {
        web::Request r = web::get(url);
        EXPECT_TRUE(r.done());
        EXPECT_NE(r.error().find("a space or control character in the URL"), std::string::npos) << r.error();
    }
    web::Request upper = web::get("HTTP://127.0.0.1:" + std::to_string(server.port()) + "/hello");
    finish(upper);
    EXPECT_EQ(upper.text(), "hi there");
}

TEST_F(Web, QueriesAndPasswordsNeverReachTheErrorText) {
    web::Request r = web::get(server.url("/missing?user=me&password=hunter2"));
    finish(r);
    // The query is replaced by "?...", which still tells the reader that there was one.
    EXPECT_EQ(r.error(), "GET " + server.url("/missing") + "?...: answered with HTTP status 404");
    // Pairs for redact_url(), called directly with no server. A fragment is cut like a query, and
    // user:pw@ is dropped. An @ counts as the end of a password only within the host part: the one
    // in a@b stays when it is in the path, and the one in ?q=a@b goes with the query.
    const struct {
        const char* url;
        const char* shown;
    } cases[] = {
        {"https://h.example/p?k=secret", "https://h.example/p?..."},
        {"https://h.example/p#frag", "https://h.example/p?..."},
        {"https://user:pw@h.example/p", "https://h.example/p"},
        {"https://user:pw@h.example?q=a@b", "https://h.example?..."},
        {"https://h.example/a@b", "https://h.example/a@b"},
        {"https://h.example/", "https://h.example/"},
    };
    for (const auto& c : cases) EXPECT_EQ(web::redact_url(c.url), c.shown) << c.url;
}

// Four requests are in flight together, and the frames run while waiting for one move the others
// on too.
TEST_F(Web, ImagesDecodeAndAnythingElseIsEmptyWithOneWarning) {
    web::Options image;
    image.body = web::Body::Image;
    web::Request png = web::get(server.url("/png"), image);
    web::Request html = web::get(server.url("/html"), image);
    web::Request huge = web::get(server.url("/huge.png"), image);
    web::Request html_as_text = web::get(server.url("/html"));
    for (const web::Request* r : {&png, &html, &huge, &html_as_text}) finish(*r);

    EXPECT_EQ(png.image().width, 2);
    EXPECT_EQ(png.image().height, 1);
    EXPECT_EQ(png.image().rgba, (std::vector<uint8_t>{10, 20, 30, 40, 50, 60, 70, 80}));
    // All four answers are in, one of them a web page, yet nothing is logged: the warning comes
    // from calling image(), not from the arrival.
    EXPECT_FALSE(log.contains("not used as an image"));

    // Status 200 and a body: not an error, but no image either.
    EXPECT_EQ(html.error(), "");
    EXPECT_TRUE(html.image().empty());
    // The second call is deliberate: the count of 1 below shows that a failed decode is remembered
    // and does not warn again, as it otherwise would in a game that asks each frame.
    EXPECT_TRUE(html.image().empty());
    EXPECT_EQ(log.count("GET " + server.url("/html") + ": not used as an image: not an image"), 1u);
    EXPECT_TRUE(huge.image().empty());
    EXPECT_TRUE(log.contains("100000x100000 pixels is larger than 4096x4096"));
    // A text request decodes on demand, with the same warning.
    EXPECT_TRUE(html_as_text.image().empty());
    // One from `html` and one from `html_as_text`; the huge picture is refused with a different
    // reason and does not add to the count.
    EXPECT_EQ(log.count("not used as an image: not an image"), 2u);
}

TEST_F(Web, ARequestGivenUpStopsItsTransfer) {
    // cancel(), the handle's end, and a routine that gives up: each closes the connection to a
    // server that would otherwise send a byte every 10 ms for ever.
    enum class How { Cancel, Destroy, Routine };
    for (How how : {How::Cancel, How::Destroy, How::Routine}) {
        // Both are shared by the three rounds. Resetting them is sound because each round waits at
        // its end for the stream to close, so an old handler does not count into the new round.
        stream_writes = 0;
        stream_closed = false;
        {
            // Its scope is the Destroy case: nothing else ends that request but the closing brace
            // of this block.
            web::Request r;
            Fetcher* f = nullptr;
            if (how == How::Routine) {
                f = scene::create("fetcher")->add_component<Fetcher>();
                f->url = server.url("/drip");
                f->start_routine(f->fetch(0.05));
            } else {
                r = web::get(server.url("/drip"));
            }
            // Giving up before the server has sent anything would prove little. No frame runs
            // during this wait, so the bytes also show that the routine got as far as web::get()
            // inside start_routine().
            ASSERT_TRUE(eventually([&] { return stream_writes > 0; })) << int(how);
            if (how == How::Routine) {
                // At 60 frames a second ten frames are about 0.17 s.
                frames(10);  // past the routine's 0.05 s
                EXPECT_TRUE(f->gave_up);
            }
            if (how == How::Cancel) {
                r.cancel();
                // cancel() takes effect at once; no frame is needed to see it.
                EXPECT_TRUE(r.done());
                EXPECT_EQ(r.error(), "GET " + server.url("/drip") + ": cancelled");
            }
        }
        // No frame has run since the cancel or the destruction, so both must leave the count right
        // away.
        EXPECT_EQ(engine->get<gs::engine::WebService>().in_flight(), 0u) << int(how);
        EXPECT_TRUE(eventually([&] { return engine->get<gs::engine::WebService>().running_transfers() == 0; }))
            << int(how);
        // The server notices a closed connection when a later write fails, so this comes some naps
        // after the client has let go.
        EXPECT_TRUE(eventually([&] { return stream_closed.load(); })) << int(how) << ": the server still sends";
    }
}

// With no real-time brake a test engine would run many seconds of frames while the server sleeps
// 0.4 s, and time-outs counted in game time would fire far too early.
TEST_F(Web, GameTimeDoesNotOutrunRealTimeWhileARequestIsInFlight) {
    const auto real_start = Clock::now();
    const Ticks game_start = world().real_ticks;
    web::Request r = web::get(server.url("/late"));
    while (!r.done() && Clock::now() - real_start < 2s) {
        frames(1);
        // Game time is read before real time, so a delay between the two lines can only help the
        // comparison; the extra millisecond covers rounding.
        const double game = to_seconds(world().real_ticks - game_start);
        const double real = std::chrono::duration<double>(Clock::now() - real_start).count();
        ASSERT_LE(game, real + 1e-3) << "game time ran ahead";
    }
    // Also fails if the loop ended on its 2 s guard instead of the answer.
    ASSERT_EQ(r.text(), "late");
    // The server's 0.4 s is 0.4 s of game time too, give or take the frame that saw the answer.
    EXPECT_GE(to_seconds(world().real_ticks - game_start), 0.4 - 1.0 / 60);
    // Once nothing is in flight the fixed step runs as fast as it can again: 5 s of game time.
    const auto after = Clock::now();
    // 300 frames of 1/60 s are 5 s of game time, asked for in less than half that in real time.
    frames(300);
    EXPECT_LT(Clock::now() - after, 2500ms);
}

// A plain TEST, because each case needs an engine of its own built over its own project.json.
TEST(WebIdentity, RequestsNameTheAppFromTheProjectSettingsAndNothingWithoutOne) {
    LoopbackServer server;
    // Guards `seen`, which the handler writes on a server thread and the test reads on its own.
    std::mutex mu;
    std::string seen;
    server.http.Get("/who", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(mu);
        // Tells a missing header from an empty one, as the second case expects no header at all.
        seen = req.has_header("User-Agent") ? req.get_header_value("User-Agent") : "(none)";
        res.set_content("ok", "text/plain");
    });
    server.start();
    struct Case {
        const char* project;
        const char* agent;
    };
    // The agent is identifier, slash, version; an empty project sends none.
    for (Case c :
         {Case{R"({"identifier": "org.test.app", "version": "2.5"})", "org.test.app/2.5"}, Case{"{}", "(none)"}}) {
        SCOPED_TRACE(c.project);
        TempDir assets;
        assets.write("project.json", c.project);
        auto o = quiet_options();
        o.assets_dir = assets.path();
        // Declared before the engine, so it is destroyed after it and is still there during the
        // engine's shutdown.
        engine::LogCapture log;
        engine::Engine e(o);
        web::Request r = web::get(server.url("/who"));
        const auto end = std::chrono::steady_clock::now() + 2500ms;
        while (!r.done() && std::chrono::steady_clock::now() < end) e.run_frames(1);
        // The handler stores `seen` before it answers, so having "ok" means `seen` belongs to this
        // round.
        ASSERT_EQ(r.text(), "ok");
        std::lock_guard<std::mutex> lock(mu);
        EXPECT_EQ(seen, c.agent);
    }
}

// The handle is declared outside the engine's scope, so it outlives the service that was serving
// it. It has to end up done with an error, and still take calls.
TEST(WebWithoutEngine, ARequestOutlivingItsEngineIsDoneAndSafe) {
    LoopbackServer server;
    server.http.Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
        // Far longer than two frames take, so the request is still open when the engine goes.
        server.nap(3000ms);
        res.set_content("x", "text/plain");
    });
    server.start();
    web::Request r;
    {
        engine::LogCapture log;
        engine::Engine e(quiet_options());
        r = web::get(server.url("/slow"));
        e.run_frames(2);
        EXPECT_FALSE(r.done());
    }
    // No frame can run any more, so the engine's own destruction must have completed the request.
    EXPECT_TRUE(r.done());
    EXPECT_NE(r.error().find("cancelled, the engine stopped"), std::string::npos) << r.error();
    // Must do nothing: the request is done and there is no service left to reach.
    r.cancel();
    // With no engine the call still returns a usable handle, done from the start.
    web::Request none = web::get(server.url("/slow"));
    EXPECT_TRUE(none.done());
    EXPECT_NE(none.error().find("no engine running"), std::string::npos);
}

}  // namespace
}  // namespace gs::testing
