// The remote configuration against servers on loopback that each test starts: every answer the
// connector knows, the row it picks and what it stores, time-outs measured in scaled game time,
// hostile peers, and a password that never shows.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "device/web/web.h"
#include "engine/core/inspect.h"
#include "game/services/BounceCounter.h"
#include "game/services/DataConnector.h"
#include "platform/app.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "support/game_fixture.h"
#include "support/loopback_server.h"

namespace gs::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The characters &, # and = and the space have a meaning in a query, so an unencoded password
// would split or cut it. Encoded, it reads p%26ss%23w0rd%3Dx%20y.
const char* kPassword = "p&ss#w0rd=x y";
const char* kOurs = "org.gigastomp.game";

// Both failures are matched by their start, because more text such as the elapsed time follows.
// Success must match in full. "Offline" and "Stablishing Connection... " are not final, so a loop
// waiting on this keeps running frames.
bool final_status(const std::string& s) {
    return s.rfind("Connection error", 0) == 0 || s.rfind("Data error", 0) == 0 || s == "Data Successfully Retrieved!";
}

class RemoteConfig : public ::testing::Test {
protected:
    TempDir data;
    engine::LogCapture log;
    LoopbackServer server;
    // Handlers run on the server's threads, so the answer route holds this while it uses bodies
    // and targets.
    std::mutex mutex;
    std::map<std::string, std::string> bodies;  // path -> answer, status 200
    std::vector<std::string> targets;           // every request's path and query, as sent
    // Set on a server thread and polled by the test thread, hence atomic.
    std::atomic<bool> drip_closed{false};
    // Declared last, so it is destroyed first, while the data directory and the log capture still
    // exist.
    std::unique_ptr<engine::Engine> engine;

    // All routes are registered before the server starts, and each test gets its own engine,
    // server and data directory.
    void SetUp() override {
        auto& h = server.http;
        // The last path segment is the key into bodies: /answer/rows sends bodies["rows"]. A key
        // must consist of word characters to match, and one that was not filled in gets an empty
        // body with status 200.
        h.Get(R"(/answer/(\w+))", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            // The target is kept still percent-encoded, which lets tests compare the exact
            // encoding.
            targets.push_back(req.target);
            res.set_content(bodies[req.matches[1]], "application/json");
        });
        // A sign-in page with status 200: the transfer succeeds, so only parsing can reject it.
        h.Get("/html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<!doctype html><html><body>Sign in</body></html>", "text/html");
        });
        h.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        // The number in the path is the delay in milliseconds: /after/900 answers a valid row with
        // version 7.0 after 0.9 s.
        h.Get(R"(/after/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            server.nap(std::chrono::milliseconds(std::stoi(req.matches[1])));
            res.set_content(rows_ours("late", "late.png", "7.0"), "application/json");
        });
        // Sends 16 KiB pieces until a write fails or the server stops. 64 pieces make 1048576
        // bytes, the limit named in the expected error, so the client has to break off by itself.
        h.Get("/endless", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/json", [this](size_t, httplib::DataSink& sink) {
                const std::string chunk(16 * 1024, '[');
                while (!server.stopping && sink.write(chunk.data(), chunk.size())) {}
                return false;
            });
        });
        // One byte each second keeps the transfer alive without finishing it, so a limit on
        // silence alone need not trigger; the total wait has to end it.
        h.Get("/drip", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/json", [this](size_t, httplib::DataSink& sink) {
                while (!server.stopping && sink.write("[", 1)) server.nap(1000ms);
                // Reached when a write fails or the server is stopping. The test reads it while
                // the server still runs, so true there means that the client closed the
                // connection.
                drip_closed = true;
                return false;
            });
        });
        h.Get("/to-file",
              [](const httplib::Request&, httplib::Response& res) { res.set_redirect("file:///etc/passwd"); });
        // Redirects to itself, so following it ends only at the client's own redirect limit.
        h.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
        server.start();
        engine = std::make_unique<engine::Engine>(game_options(data.path()));
        // What an earlier run stored: a failed fetch must leave it all.
        prefs::set_string("MoreGamesLinks", "old-links");
        prefs::set_string("MoreGameImageLink", "old-images");
        prefs::set_string("Version", "0.9");
    }

    // Builds a table of one row that belongs to this app. The values are pasted in without
    // escaping, so they must not contain quotes or backslashes.
    static std::string rows_ours(const std::string& links, const std::string& images, const std::string& version) {
        return R"([{"bundleIdentifier":")" + std::string(kOurs) + R"(","MoreGamesLink":")" + links +
               R"(","moreGamesImageLink":")" + images + R"(","Version":")" + version + R"("}])";
    }

    // Sets the fields after the component is added and leaves Connect to the test. The default
    // wait of 10 s is longer than the guard in run_until_final, so a stuck request fails at the
    // guard instead of passing as an ordinary time-out.
    DataConnector* connector(const std::string& url, float max_wait = 10) {
        GameObject* o = scene::create("MoreGame");
        auto* c = o->add_component<DataConnector>();
        c->webServiceUrl = url;
        c->spreadsheetId = "gigastomp";
        c->worksheetName = "Config";
        c->password = kPassword;
        c->maxWaitTime = max_wait;
        return c;
    }

    // Frames until every connector has a final status; a real-time guard turns a hang into a failure.
    void run_until_final(std::initializer_list<DataConnector*> cs, std::chrono::milliseconds guard = 2800ms) {
        const auto end = Clock::now() + guard;
        auto all = [&] {
            // One connector still in progress is enough to keep the frames running.
            for (DataConnector* c : cs)
                if (!final_status(c->currentStatus)) return false;
            return true;
        };
        while (!all() && Clock::now() < end) engine->run_frame();
        // A fatal assertion leaves only this helper; the calling test carries on with its own
        // checks.
        for (DataConnector* c : cs) ASSERT_TRUE(final_status(c->currentStatus)) << c->currentStatus;
    }

    // Compares with the values written in SetUp, so it holds only as long as no fetch in the same
    // test has stored a row.
    void expect_earlier_values_kept() {
        EXPECT_EQ(prefs::get_string("MoreGamesLinks"), "old-links");
        EXPECT_EQ(prefs::get_string("MoreGameImageLink"), "old-images");
        EXPECT_EQ(prefs::get_string("Version"), "0.9");
    }

    // Level and text must occur in the same line; a match of each in different lines does not
    // count.
    bool logged_at(log::Level level, const std::string& text) {
        for (const auto& l : log.lines())
            if (l.level == level && l.text.find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_F(RemoteConfig, TheRequestCarriesEachValueEncodedInItsPlaceAndThePasswordNeverShows) {
    bodies["rows"] = rows_ours("l1", "i1", "1.1");
    DataConnector* c = connector(server.url("/answer/rows"));
    c->debugMode = true;
    // The space and the slash must arrive as %20 and %2F, which gives sheet%20id%2F1.
    c->spreadsheetId = "sheet id/1";
    c->Connect();
    run_until_final({c});
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0], "/answer/rows?ssid=sheet%20id%2F1&sheet=Config&pass=p%26ss%23w0rd%3Dx%20y&action=GetData");
    // The log shows the same query as the request, still encoded, with only the password replaced
    // by the mask.
    EXPECT_TRUE(logged_at(log::Level::Info, "Connecting to webservice on " + server.url("/answer/rows") +
                                                "?ssid=sheet%20id%2F1&sheet=Config&pass=" +
                                                DataConnector::kPasswordMask + "&action=GetData"));
    // Looks for the start of the password both raw and encoded, so that a partly printed one is
    // found too.
    for (const auto& l : log.lines()) {
        EXPECT_EQ(l.text.find("p&ss"), std::string::npos) << l.text;
        EXPECT_EQ(l.text.find("p%26ss"), std::string::npos) << l.text;
    }
    // The component dump must leave out the field's name as well as its value.
    const std::string dump = engine::dump_component(*c).dump();
    EXPECT_EQ(dump.find("p&ss"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("password"), std::string::npos) << dump;
    EXPECT_EQ(c->currentStatus, "Data Successfully Retrieved!");
}

TEST_F(RemoteConfig, EveryAnswerEndsInItsStatusAndOnlyARowArrayStoresAnything) {
    // Starting a server yields a loopback address with a real port; stopping it leaves nothing
    // listening there. The address has to be taken before the stop.
    LoopbackServer gone;
    gone.start();
    const std::string refused = gone.url("/config");
    gone.stop();
    bodies["wrong"] = "\"Incorrect Password.\"";
    bodies["spaced"] = " \"Incorrect Password.\"";  // not exactly the refusal: a JSON string, not rows
    bodies["garbage"] = "{{{ not json";
    // Valid JSON, but an object at the top level where an array of rows is required.
    bodies["object"] = R"({"bundleIdentifier":"org.gigastomp.game"})";
    bodies["rows"] = rows_ours("l1,l2", "i1,i2", "1.1");
    struct Case {
        std::string url;
        const char* status;  // the start of the final status
        std::string error;   // what the error line says after the elapsed time ("" for none)
        bool stores;
    };
    // Error lines replace the whole query with "?...", which keeps the password out. For /missing
    // the expected text is "seconds: GET", the address, "?...: " and then "answered with HTTP
    // status 404".
    auto shown = [&](const char* path) { return "seconds: GET " + server.url(path) + "?...: "; };
    // The order matters: the one case that stores comes last, because the others compare with the
    // values from SetUp. For the refused connection only the part before the system's own error
    // text is checked.
    const Case cases[] = {
        {server.url("/answer/wrong"), "Connection error: Incorrect Password.", "", false},
        {server.url("/answer/spaced"), "Data error: could not parse retrieved data as json.", "", false},
        {server.url("/answer/garbage"), "Data error: could not parse retrieved data as json.", "", false},
        {server.url("/answer/object"), "Data error: could not parse retrieved data as json.", "", false},
        {server.url("/html"), "Data error: could not parse retrieved data as json.", "", false},
        {server.url("/missing"), "Connection error after", shown("/missing") + "answered with HTTP status 404", false},
        {refused, "Connection error after", "seconds: GET " + refused + "?...: ", false},
        {server.url("/endless"), "Connection error after", shown("/endless") + "body larger than 1048576 bytes", false},
        {server.url("/to-file"), "Connection error after", "only http and https are allowed, also after a redirect",
         false},
        {server.url("/loop"), "Connection error after", shown("/loop") + "more than 3 redirects", false},
        {server.url("/answer/rows"), "Data Successfully Retrieved!", "", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.url);
        // Drops the lines of the previous case, which could otherwise satisfy or break the checks
        // of this one.
        log.clear();
        DataConnector* c = connector(k.url);
        c->Connect();
        // Connect sets this status at once, before any frame has run.
        EXPECT_EQ(c->currentStatus, "Stablishing Connection... ");
        run_until_final({c});
        EXPECT_EQ(c->currentStatus.rfind(k.status, 0), 0u) << c->currentStatus;
        EXPECT_FALSE(c->updating);
        if (!k.stores) {
            EXPECT_TRUE(logged_at(log::Level::Error, c->currentStatus));
        }
        if (!k.error.empty()) {
            EXPECT_TRUE(logged_at(log::Level::Error, k.error)) << c->currentStatus;
        }
        if (k.stores) {
            EXPECT_EQ(prefs::get_string("MoreGamesLinks"), "l1,l2");
            EXPECT_EQ(prefs::get_string("MoreGameImageLink"), "i1,i2");
            EXPECT_EQ(prefs::get_string("Version"), "1.1");
            EXPECT_EQ(c->ssObjects.size(), 1u);
        } else {
            expect_earlier_values_kept();
            // The line with the row count belongs to a parsed table, so its absence shows that the
            // failure came earlier. The spelling is that of the logged text.
            EXPECT_FALSE(log.contains("Lenght count"));
        }
    }
}

TEST_F(RemoteConfig, TheRowOfThisAppIsChosenElseTheFirstAndItsValuesAreStoredAsTheRulesSay) {
    struct Case {
        const char* rows;
        const char* links;   // what "MoreGamesLinks" holds afterwards
        const char* images;  // and "MoreGameImageLink"
        const char* version;
        // Whether the log names our identifier, which happens only when a row matched.
        bool ours_logged;
        // Counts the elements of the array, including those that are not objects: [7, {...}] gives
        // 2.
        size_t count;
    };
    // The identifier is compared with case, so ORG.GIGASTOMP.GAME is not ours and the first row
    // wins. Links and images are stored together or not at all: empty links beside "b.png" leave
    // both old values. The version is stored independently of them, even when it is empty.
    const Case cases[] = {
        // The second row is ours.
        {R"([{"bundleIdentifier":"org.other","MoreGamesLink":"a","moreGamesImageLink":"a.png","Version":"2.3"},
             {"bundleIdentifier":"org.gigastomp.game","MoreGamesLink":"b,c","moreGamesImageLink":"b.png,c.png","Version":"1.1"}])",
         "b,c", "b.png,c.png", "1.1", true, 2},
        // No row is ours: the first, with its version.
        {R"([{"bundleIdentifier":"org.other","MoreGamesLink":"a","moreGamesImageLink":"a.png","Version":"2.3"},
             {"bundleIdentifier":"ORG.GIGASTOMP.GAME","MoreGamesLink":"x","moreGamesImageLink":"x.png","Version":"9"}])",
         "a", "a.png", "2.3", false, 2},
        // No links but images: neither list changes; the version still does.
        {R"([{"bundleIdentifier":"org.gigastomp.game","MoreGamesLink":"","moreGamesImageLink":"b.png","Version":"1.2"}])",
         "old-links", "old-images", "1.2", true, 1},
        // No version: stored empty.
        {R"([{"bundleIdentifier":"org.gigastomp.game","MoreGamesLink":"b","moreGamesImageLink":"b.png"}])", "b",
         "b.png", "", true, 1},
        // A row that is no object has no keys; null reads empty; a number is taken as its text.
        {R"([7, {"bundleIdentifier":"org.gigastomp.game","MoreGamesLink":null,"moreGamesImageLink":"b.png","Version":1.5}])",
         "old-links", "old-images", "1.5", true, 2},
        // An empty table stores nothing.
        {"[]", "old-links", "old-images", "0.9", false, 0},
    };
    // Gives each case its own path, t0 to t5, so an answer cannot be mixed up with that of another
    // case.
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.rows);
        // Earlier cases may have stored values, so each case starts again from the same three.
        prefs::set_string("MoreGamesLinks", "old-links");
        prefs::set_string("MoreGameImageLink", "old-images");
        prefs::set_string("Version", "0.9");
        const std::string name = "t" + std::to_string(n++);
        bodies[name] = k.rows;
        log.clear();
        DataConnector* c = connector(server.url("/answer/" + name));
        c->Connect();
        run_until_final({c});
        EXPECT_EQ(c->currentStatus, "Data Successfully Retrieved!");
        EXPECT_EQ(prefs::get_string("MoreGamesLinks"), k.links);
        EXPECT_EQ(prefs::get_string("MoreGameImageLink"), k.images);
        EXPECT_EQ(prefs::get_string("Version"), k.version);
        EXPECT_TRUE(log.contains("Lenght count " + std::to_string(k.count)));
        EXPECT_EQ(log.contains(std::string("cubdle identifier ") + kOurs), k.ours_logged);
        // Where no row is ours, this also rules out a line that names some other identifier.
        EXPECT_EQ(log.contains("cubdle"), k.ours_logged);
        // An empty table has no row to take a version from, so no version line is expected.
        if (k.count) {
            EXPECT_TRUE(log.contains(std::string("version ") + k.version));
        }
    }
}

TEST_F(RemoteConfig, AnAnswerInsideTheWaitIsTakenAndOneAfterItIsGivenUpAndCancelled) {
    // maxWaitTime 1 s with answers at 0.9 s and 1.1 s, both at once: the engine holds game time to
    // real time while they are in flight.
    DataConnector* early = connector(server.url("/after/900"), 1);
    DataConnector* late = connector(server.url("/after/1100"), 1);
    // Both requests start before the first frame, so their waits run side by side and the test
    // takes little longer than the longer one.
    early->Connect();
    late->Connect();
    run_until_final({early, late});
    EXPECT_EQ(early->currentStatus, "Data Successfully Retrieved!");
    EXPECT_EQ(prefs::get_string("Version"), "7.0");
    // The number follows "after" without a space, so a wait of 1 s gives a status that starts with
    // "after1".
    EXPECT_EQ(late->currentStatus.rfind("Connection error after1", 0), 0u) << late->currentStatus;
    // "seconds: " is nine characters long; a status ending in it has nothing after the colon.
    EXPECT_EQ(late->currentStatus.substr(late->currentStatus.size() - 9), "seconds: ")
        << "no error text after a time-out";
    // Exactly one line, from the late connector; the early one must not report a time-out.
    EXPECT_EQ(log.count("Max wait time reached, connection aborted."), 1u);
    EXPECT_TRUE(logged_at(log::Level::Info, "Max wait time reached, connection aborted."));
    // Only the early answer was parsed. A second line would mean that the late answer was still
    // used.
    EXPECT_EQ(log.count("Lenght count"), 1u);
    EXPECT_EQ(engine->get<gs::engine::WebService>().in_flight(), 0u) << "the request given up is cancelled";
}

TEST_F(RemoteConfig, TheWaitCountsScaledTime) {
    // At half speed 1.1 s of real time is 0.55 s of game time: inside a wait of 1 s.
    time::set_scale(0.5f);
    // The same delay and wait as the late request in the test above, which is given up at normal
    // speed. Only the time scale makes it succeed here.
    DataConnector* c = connector(server.url("/after/1100"), 1);
    c->Connect();
    run_until_final({c});
    EXPECT_EQ(c->currentStatus, "Data Successfully Retrieved!");
    // The logged elapsed time is the scaled one.
    for (const auto& l : log.lines()) {
        // Picks the line that has the elapsed time in front of the received array. stod reads the
        // leading number and stops at the space.
        if (l.text.find(" : [") == std::string::npos) continue;
        const double elapsed = std::stod(l.text);
        // About 0.55 is expected, for 1.1 s at half speed. The unscaled time of 1.1 would exceed
        // the upper bound.
        EXPECT_GT(elapsed, 0.5);
        EXPECT_LT(elapsed, 0.75);
    }
}

TEST_F(RemoteConfig, ASlowServerIsGivenUpOnAndItsTransferStopped) {
    DataConnector* c = connector(server.url("/drip"), 0.5f);
    c->Connect();
    run_until_final({c});
    EXPECT_EQ(c->currentStatus.rfind("Connection error after0.5", 0), 0u) << c->currentStatus;
    // The server notices a closed connection only when it writes, once a second, and the first
    // write after a close can still succeed. 2.5 s leaves room for two writes.
    const auto end = Clock::now() + 2500ms;
    while (!drip_closed && Clock::now() < end) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(drip_closed) << "the server still sends to a request given up";
    expect_earlier_values_kept();
}

TEST_F(RemoteConfig, TheUploadSendsNothingWhileSwitchedOffAndTheStatisticsRowWhenOn) {
    bodies["set"] = "RCVD OK";
    DataConnector* c = connector(server.url("/answer/set"));
    c->debugMode = true;
    EXPECT_FALSE(c->saveToGS);
    // The counter sits on the connector's own object, whose name MoreGame later appears as val1.
    auto* counter = c->game_object().add_component<BounceCounter>();
    counter->conn = Ref<DataConnector>(c);
    Collision hit;
    hit.relativeSpeed = 2.5f;
    // Tries both ways in, the direct call and the collision, often enough that a single leak would
    // show.
    for (int i = 0; i < 50; ++i) {
        c->SaveDataOnTheCloud("ball", 3);
        counter->on_collision_enter(hit);
    }
    // Gives a request that was wrongly queued time to reach the server before the check.
    engine->run_frames(30);
    EXPECT_TRUE(targets.empty());
    EXPECT_FALSE(log.contains("Connection String"));

    // Switched on (nothing in the game does), one collision is one row.
    c->saveToGS = true;
    // With uploads on but tracking off, this collision must send nothing. The single request
    // expected below therefore comes from the second collision.
    counter->trackBounces = false;
    counter->on_collision_enter(hit);
    counter->trackBounces = true;
    counter->on_collision_enter(hit);
    const auto end = Clock::now() + 2000ms;
    while (targets.empty() && Clock::now() < end) engine->run_frame();
    // A few more frames let a surplus second request show up in the count.
    engine->run_frames(5);
    ASSERT_EQ(targets.size(), 1u);
    // The row goes to the sheet Statistics, not to worksheetName, which is Config here. val1 is
    // the object's name and val2 the relative speed of the hit, 2.5.
    EXPECT_EQ(
        targets[0],
        "/answer/set?ssid=gigastomp&sheet=Statistics&pass=p%26ss%23w0rd%3Dx%20y&val1=MoreGame&val2=2.5&action=SetData");
    EXPECT_TRUE(log.contains(std::string("Connection String: ") + server.url("/answer/set") +
                             "?ssid=gigastomp&sheet=Statistics&pass=" + DataConnector::kPasswordMask +
                             "&val1=MoreGame&val2=2.5&action=SetData"));
    for (const auto& l : log.lines()) EXPECT_EQ(l.text.find("p&ss"), std::string::npos) << l.text;
    // The answer to an upload must not be stored as configuration.
    expect_earlier_values_kept();
}

TEST(RemoteConfigSettings, TheAddressComesFromTheProjectOrTheCommandLineAndThePasswordFromTheDataDir) {
    LoopbackServer server;
    std::mutex mutex;
    std::vector<std::string> targets;
    // Accepts every path and answers with an empty table, which counts as success, so only the
    // requested targets matter.
    server.http.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        targets.push_back(req.target);
        res.set_content("[]", "application/json");
    });
    server.start();
    TempDir assets, data;
    assets.write("project.json", R"({"configService": {"url": ")" + server.url("/project") +
                                     R"(", "spreadsheetId": "sheet-a", "worksheet": "Rows"}})");
    // The newline at the end must be stripped: the expected query has pass=from-file and nothing
    // after it.
    data.write("config-password", "from-file\n");
    const char* env = std::getenv("GIGASTOMP_CONFIG_PASSWORD");
    // Copied before unsetenv, since the pointer from getenv may no longer be valid afterwards.
    const std::string saved = env ? env : "";
    // Keeps a password from the surrounding environment out of the test, so that the file supplies
    // it.
    unsetenv("GIGASTOMP_CONFIG_PASSWORD");
    for (bool overridden : {false, true}) {
        engine::LogCapture log;
        auto o = game_options(data.path());
        o.assets_dir = assets.path();
        // Replaces only the address; the second target still carries sheet-a and Rows from the
        // project.
        if (overridden) o.config_url_override = server.url("/flag");
        engine::Engine e(o);
        // No field is set here, so address, sheet, worksheet and password must all come from the
        // settings.
        auto* c = scene::create("MoreGame")->add_component<DataConnector>();
        c->Connect();
        const auto end = Clock::now() + 2000ms;
        while (!final_status(c->currentStatus) && Clock::now() < end) e.run_frame();
        EXPECT_EQ(c->currentStatus, "Data Successfully Retrieved!");
    }
    {
        // No address anywhere: nothing is asked, and the log says where to set one.
        engine::LogCapture log;
        // These options name neither the assets directory written above nor an address, so Connect
        // has nothing to ask and the status stays "Offline".
        engine::Engine e(game_options(data.path()));
        auto* c = scene::create("MoreGame")->add_component<DataConnector>();
        c->Connect();
        e.run_frames(3);
        EXPECT_TRUE(log.contains("no web service address"));
        EXPECT_EQ(c->currentStatus, "Offline");
    }
    {
        // A project address that is not a web address is refused.
        engine::LogCapture log;
        // Overwrites the project file used above; the engine created next reads the new one.
        assets.write("project.json", R"({"configService": {"url": "file:///etc/passwd"}})");
        auto o = game_options(data.path());
        o.assets_dir = assets.path();
        engine::Engine e(o);
        EXPECT_TRUE(log.contains("configService.url: expected an http:// or https:// address"));
        EXPECT_EQ(app::config_service().url, "");
    }
    if (!saved.empty()) setenv("GIGASTOMP_CONFIG_PASSWORD", saved.c_str(), 1);
    // One request for each pass of the loop. The engine without an address must not have added a
    // third.
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0], "/project?ssid=sheet-a&sheet=Rows&pass=from-file&action=GetData");
    EXPECT_EQ(targets[1], "/flag?ssid=sheet-a&sheet=Rows&pass=from-file&action=GetData");
}

}  // namespace
}  // namespace gs::testing
