// Cross-promotion images and links from the stored configuration, downloaded from a loopback
// server the test starts, and the update prompt against the build's version.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "device/app/app_services.h"
#include "game/services/DataConnector.h"
#include "game/services/MoreGame.h"
#include "game/services/UpDateGame.h"
#include "platform/app.h"
#include "platform/prefs.h"
#include "support/game_fixture.h"
#include "support/image_bytes.h"
#include "support/loopback_server.h"

namespace gs::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The split is plain: nothing is trimmed or dropped, so a text with n commas gives n + 1 pieces.
// ",, b " has two commas and gives "", "" and " b " with its spaces kept. The download tests below
// rely on this when a list ends in a comma.
TEST(SplitCommas, KeepsEveryPieceAsItIs) {
    using V = std::vector<std::string>;
    EXPECT_EQ(split_commas("a,b"), (V{"a", "b"}));
    EXPECT_EQ(split_commas("a,"), (V{"a", ""}));
    EXPECT_EQ(split_commas(",, b "), (V{"", "", " b "}));
    EXPECT_EQ(split_commas("one"), (V{"one"}));
}

// Each test stores a comma list in the preferences or lets a DataConnector fetch one, adds a
// MoreGame, and runs frames until its pictures arrive from the loopback server. The engine is
// declared last and so destroyed first, while the server, the log and the data folder still exist.
class Promotion : public ::testing::Test {
protected:
    TempDir data;
    engine::LogCapture log;
    LoopbackServer server;
    // Atomic because the handlers raise them on the server's threads while the test reads them
    // between frames. image_hits counts picture requests of every kind, the failing ones included,
    // so it does not tell how many pictures were decoded.
    std::atomic<int> image_hits{0}, config_hits{0};
    std::unique_ptr<engine::Engine> engine;

    void SetUp() override {
        auto& h = server.http;
        // The path itself names the size, so a test can tell pictures apart by their dimensions:
        // /img/2x3.png answers with 2 by 3 pixels, made from 2 * 3 * 4 = 24 bytes of RGBA.
        h.Get(R"(/img/(\d+)x(\d+)\.png)", [this](const httplib::Request& req, httplib::Response& res) {
            ++image_hits;
            const int w = std::stoi(req.matches[1]), hgt = std::stoi(req.matches[2]);
            res.set_content(png_bytes(w, hgt, std::vector<uint8_t>(size_t(w) * hgt * 4, 200)), "image/png");
        });
        h.Get("/huge.png", [this](const httplib::Request&, httplib::Response& res) {
            ++image_hits;
            // The real content is one pixel; only the claimed size is huge. Believing it would
            // mean 100000 * 100000 * 4 bytes, some 40 GB, so it has to be refused before memory is
            // set aside.
            res.set_content(png_claiming(png_bytes(1, 1, {1, 2, 3, 4}), 100000, 100000), "image/png");
        });
        // 4096x4096 of one colour: some 60 KB to send, 64 MiB decoded.
        h.Get("/big.png", [this](const httplib::Request&, httplib::Response& res) {
            ++image_hits;
            // Static, so the 64 MiB source is filled and encoded once and later requests reuse the
            // result.
            static const std::string big = png_bytes(4096, 4096, std::vector<uint8_t>(size_t{4096} * 4096 * 4, 90));
            res.set_content(big, "image/png");
        });
        h.Get("/gone.png", [this](const httplib::Request&, httplib::Response& res) {
            ++image_hits;
            res.status = 404;
        });
        h.Get("/config", [this](const httplib::Request&, httplib::Response& res) {
            ++config_hits;
            res.set_content(R"([{"bundleIdentifier":"org.gigastomp.game","MoreGamesLink":"https://store.test/a",)"
                            R"("moreGamesImageLink":")" +
                                server.url("/img/3x2.png") + R"(","Version":"1.1"}])",
                            "application/json");
        });
        // Started only after all routes are registered, so none is added while requests are being
        // answered.
        server.start();
        engine = std::make_unique<engine::Engine>(game_options(data.path()));
        // Both lists are static and outlive a test. Pictures left from an earlier one would make
        // all_loaded true before this test had downloaded anything.
        MoreGame::moreGameImage.clear();
        MoreGame::MoreGameLinks.clear();
    }

    // The fields are filled in after add_component, which is early enough because the component's
    // start runs in the next frame. Without a connector no configuration address exists, and
    // MoreGame works from what the preferences already hold.
    MoreGame* more_game(bool with_connector, int loading_time = 0) {
        GameObject* o = scene::create("MoreGame");
        if (with_connector) {
            auto* c = o->add_component<DataConnector>();
            c->webServiceUrl = server.url("/config");
            c->password = "pw";
        }
        auto* m = o->add_component<MoreGame>();
        m->moreGameLoadingTime = loading_time;
        return m;
    }

    // Frames until `done`, or a real-time guard runs out.
    void run_until(const std::function<bool()>& done, std::chrono::milliseconds guard = 2500ms) {
        // The limit is wall-clock time because downloads take real time however many frames pass.
        // Running out is silent, so callers must check the outcome themselves afterwards.
        const auto end = Clock::now() + guard;
        while (!done() && Clock::now() < end) engine->run_frame();
    }
    static bool all_loaded() {
        for (const auto& i : MoreGame::moreGameImage)
            if (i.empty()) return false;
        // An empty list counts as not loaded. Otherwise the wait would end at once, before the
        // download has made its slots.
        return !MoreGame::moreGameImage.empty();
    }
};

TEST_F(Promotion, ThreeImageAddressesAndTwoLinksGiveThreeImagesAndTwoLinks) {
    prefs::set_string("MoreGamesLinks", "https://store.test/a,https://store.test/b");
    prefs::set_string("MoreGameImageLink",
                      server.url("/img/1x1.png") + "," + server.url("/img/2x3.png") + "," + server.url("/img/4x1.png"));
    MoreGame* m = more_game(false);
    // Already set by add_component, before any frame has run.
    EXPECT_EQ(MoreGame::instance.get(), m);
    run_until(all_loaded);
    ASSERT_EQ(MoreGame::moreGameImage.size(), 3u);
    // Three different sizes prove that slot i holds the picture of address i, whatever order the
    // replies came in.
    const int sizes[3][2] = {{1, 1}, {2, 3}, {4, 1}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(MoreGame::moreGameImage[i].width, sizes[i][0]) << i;
        EXPECT_EQ(MoreGame::moreGameImage[i].height, sizes[i][1]) << i;
    }
    EXPECT_EQ(MoreGame::MoreGameLinks, (std::vector<std::string>{"https://store.test/a", "https://store.test/b"}));
    EXPECT_EQ(log.count("ImageURL:" + server.url("/img/")), 3u);
    EXPECT_EQ(image_hits, 3);
}

TEST_F(Promotion, FailedDownloadsLeaveTheirSlotEmptyAndAnEmptyPieceIsStillStarted) {
    // A picture that claims 100,000 pixels a side, a 404 and, from the final comma, an empty address.
    prefs::set_string("MoreGameImageLink",
                      server.url("/img/2x2.png") + "," + server.url("/huge.png") + "," + server.url("/gone.png") + ",");
    more_game(false);
    // Only three hits are awaited for four pieces, since the empty address never reaches the
    // server. Slot 0 is checked too, because a hit is counted before its reply is sent.
    run_until(
        [&] { return image_hits == 3 && !MoreGame::moreGameImage.empty() && !MoreGame::moreGameImage[0].empty(); });
    // The last hits may be counted while their replies are still on the way; these frames give a
    // wrongly filled slot the chance to show.
    engine->run_frames(10);
    ASSERT_EQ(MoreGame::moreGameImage.size(), 4u);
    EXPECT_EQ(MoreGame::moreGameImage[0].width, 2);
    EXPECT_TRUE(MoreGame::moreGameImage[1].empty());
    EXPECT_TRUE(MoreGame::moreGameImage[2].empty());
    EXPECT_TRUE(MoreGame::moreGameImage[3].empty());
    EXPECT_EQ(log.count("ImageURL:"), 4u);
    bool empty_piece_logged = false;
    // The whole line is compared, because "ImageURL:" also begins the lines of the three real
    // addresses. Only the empty piece logs the bare prefix.
    for (const auto& l : log.lines()) empty_piece_logged = empty_piece_logged || l.text == "ImageURL:";
    EXPECT_TRUE(empty_piece_logged);
    EXPECT_TRUE(MoreGame::MoreGameLinks.empty()) << "no stored links, none held";
}

TEST_F(Promotion, AFailedDownloadSaysWhy) {
    LoopbackServer gone;
    gone.start();
    const std::string dead = gone.url("/a.png");
    gone.stop();  // nothing listens there now: the connection is refused
    struct Case {
        std::string url;
        std::string line;  // the start of the warning
        const char* reason;
    };
    // The picture number in each expected line is the address's position in the stored list, so
    // the order here must match the list built below.
    const Case cases[] = {
        {server.url("/gone.png"), "MoreGame: picture 0 not downloaded: GET " + server.url("/gone.png") + ": ",
         "answered with HTTP status 404"},
        {dead, "MoreGame: picture 1 not downloaded: GET " + dead + ": ", "connect"},
    };
    prefs::set_string("MoreGameImageLink", cases[0].url + "," + cases[1].url);
    more_game(false);
    run_until([&] { return log.count("not downloaded") == 2; });
    for (const Case& c : cases) {
        bool found = false;
        // rfind with position 0 matches only at the start of the line; the reason may stand
        // anywhere in it.
        for (const auto& l : log.lines())
            found = found || (l.text.rfind(c.line, 0) == 0 && l.text.find(c.reason) != std::string::npos);
        EXPECT_TRUE(found) << "no line " << c.line << "..." << c.reason;
    }
}

// The 64 MiB budget is divided among the pictures fetched, not the addresses listed: 16 addresses
// give 8 fetches of 8 MiB, or 2097152 pixels at 4 bytes each. A 4096x4096 picture has 16777216
// pixels and is refused. Alone it gets all 64 MiB, which it fills exactly, so the limit itself is
// still allowed.
TEST_F(Promotion, ManyLargePicturesAreBoundedInNumberAndMemoryAndFailOneByOne) {
    struct Case {
        size_t addresses;
        size_t fetched;
        bool decoded;  // each gets its share of 64 MiB: one alone may hold 4096x4096
    };
    // The refused case goes first: its sixteen empty slots keep all_loaded false until the second
    // case's picture has arrived.
    for (const Case& c : {Case{16, 8, false}, Case{1, 1, true}}) {
        log.clear();
        image_hits = 0;
        std::string list;
        for (size_t i = 0; i < c.addresses; ++i) list += (i ? "," : "") + server.url("/big.png");
        prefs::set_string("MoreGameImageLink", list);
        more_game(false);
        run_until(
            [&] {
                // Refused pictures leave their slots empty, so their end can be seen only in the
                // log; a decoded one shows in its slot.
                return static_cast<size_t>(image_hits) == c.fetched &&
                       (c.decoded ? all_loaded() : log.count("pixels this picture may hold") == c.fetched);
            },
            10s);
        // Extra frames, so that a ninth request would be counted if one were made.
        engine->run_frames(10);
        EXPECT_EQ(static_cast<size_t>(image_hits), c.fetched) << c.addresses;
        ASSERT_EQ(MoreGame::moreGameImage.size(), c.addresses) << "one slot per address";
        size_t held = 0;
        for (const auto& img : MoreGame::moreGameImage) held += img.rgba.size();
        EXPECT_LE(held, MoreGame::kPictureBudgetBytes) << c.addresses;
        EXPECT_EQ(held, c.decoded ? size_t{4096} * 4096 * 4 : 0u) << c.addresses;
        // Compares two truth values: the warning must appear for 16 addresses and must be absent
        // for one.
        EXPECT_EQ(log.contains("MoreGame: 16 picture addresses; only the first 8 are fetched"),
                  c.fetched < c.addresses);
        EXPECT_EQ(log.count("4096x4096 pixels is more than the 2097152 pixels this picture may hold (8 MiB)"),
                  c.decoded ? 0u : c.fetched);
    }
}

TEST_F(Promotion, EmptyListsStartNoDownloadAndLogNothing) {
    MoreGame::moreGameImage.assign(2, web::Image{});  // what an earlier download left
    prefs::set_string("MoreGamesLinks", "");
    more_game(false);
    engine->run_frames(5);
    EXPECT_FALSE(log.contains("ImageURL:"));
    // The two old slots remain, which shows that the list is resized only when there are addresses
    // to fetch.
    EXPECT_EQ(MoreGame::moreGameImage.size(), 2u);
    EXPECT_TRUE(MoreGame::MoreGameLinks.empty());
    EXPECT_EQ(image_hits, 0);
}

TEST_F(Promotion, WithoutAConnectorTheFetchIsSkippedAndTheDownloadStillRuns) {
    prefs::set_string("MoreGameImageLink", server.url("/img/1x2.png"));
    MoreGame* m = more_game(false, 1);
    engine->run_frame();  // its start
    EXPECT_TRUE(m->is_invoking("DownloadImages"));
    // With the start frame this makes 60 frames, all of which must pass without a download.
    engine->run_frames(59);
    EXPECT_FALSE(log.contains("ImageURL:")) << "not before its loading time";
    run_until(all_loaded);
    EXPECT_TRUE(all_loaded());
    EXPECT_EQ(config_hits, 0);
}

// Nothing is stored beforehand, so the 3x2 picture can only come from the address in the /config
// reply. That reply has to be stored before the delayed download reads the list.
TEST_F(Promotion, AFetchThatEndsBeforeTheLoadingTimeGivesTheImagesOfThisRun) {
    more_game(true, 1);
    run_until(all_loaded);
    EXPECT_EQ(config_hits, 1);
    ASSERT_EQ(MoreGame::moreGameImage.size(), 1u);
    EXPECT_EQ(MoreGame::moreGameImage[0].width, 3);
    EXPECT_EQ(MoreGame::MoreGameLinks, std::vector<std::string>{"https://store.test/a"});
    // The same reply also stores the version, under the key the update prompt compares with the
    // build.
    EXPECT_EQ(prefs::get_string("Version"), "1.1");
}

// ---- the update prompt -----------------------------------------------------------------------

struct UpdatePrompt {
    // Declared before the engine, so both folders outlive it.
    TempDir assets, data;
    engine::LogCapture log;
    std::unique_ptr<engine::Engine> engine;
    UpDateGame* prompt = nullptr;
    GameObject* popup = nullptr;

    // An engine whose build is `build`, with `stored` (when given) under "Version".
    UpdatePrompt(const std::string& build, const std::optional<std::string>& stored, bool restrict = false) {
        // Written before the engine is made, since the build's version and identifier come from
        // this file.
        assets.write("project.json",
                     R"({"identifier": "org.gigastomp.game", "store": "https://play.google.com", "version": ")" +
                         build + R"("})");
        auto o = game_options(data.path());
        o.assets_dir = assets.path();
        engine = std::make_unique<engine::Engine>(o);
        if (stored) prefs::set_string("Version", *stored);
        GameObject* root = scene::create("UpDateGame");
        popup = scene::create("UpdatePopup");
        popup->set_parent(root, false);
        // Hidden first, so a visible popup after the frame below can only be the prompt's doing.
        popup->set_active(false);
        prompt = root->add_component<UpDateGame>();
        prompt->upgradePopUp = popup->ref();
        prompt->restrictUpdate = restrict;
        engine->run_frame();
    }
};

TEST(UpDateGame, ThePopupShowsExactlyWhenTheStoredVersionIsNotEmptyAndDiffers) {
    struct Case {
        const char* build;
        std::optional<std::string> stored;
        bool shown;
    };
    // Any difference in the text counts, a trailing space or letter case included. An empty stored
    // version and an absent one both mean no prompt.
    const Case cases[] = {
        {"1.1", "1.0", true},  // older counts: versions are not ordered
        {"1.0", "1.1", true},         {"1.1", "1.1", false}, {"1.1", "", false},
        {"1.1", std::nullopt, false}, {"1.1", "1.1 ", true},  // exact text
        {"v1", "V1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.build) + " / " + c.stored.value_or("(absent)"));
        UpdatePrompt u(c.build, c.stored);
        EXPECT_EQ(app::version(), c.build);
        EXPECT_EQ(u.prompt->isUpdateRequire(), c.shown);
        EXPECT_EQ(u.popup->active_self(), c.shown);
    }
}

TEST(UpDateGame, TheButtonsOpenTheStorePageAndCloseThePopupUnlessForced) {
    {
        UpdatePrompt u("1.1", "1.0", /*restrict=*/true);
        u.prompt->btnCancel();
        // A cancel that wrongly removed the object would take effect by the end of this frame, as
        // the unforced case below shows.
        u.engine->run_frame();
        EXPECT_TRUE(u.popup->active_self());
        ASSERT_NE(scene::find("/UpDateGame"), nullptr);
        for (int i = 0; i < 2; ++i) u.prompt->btnUpdate();
        // Each press opens the page again, hence two equal entries. The address is built from the
        // store and identifier in project.json.
        EXPECT_EQ(u.engine->get<gs::engine::AppServices>().opened_urls,
                  std::vector<std::string>(2, "https://play.google.com/store/apps/details?id=org.gigastomp.game"));
        EXPECT_TRUE(u.popup->active_self()) << "the popup stays open";
    }
    {
        UpdatePrompt u("1.1", "1.0");
        // Taken before the cancel, because the reference reads as null once the object is
        // destroyed, while the plain pointers in u must not be used after that.
        Ref<GameObject> root = u.prompt->game_object().ref();
        u.prompt->btnCancel();
        // The popup hides at once; the object itself is gone only after the next frame.
        EXPECT_FALSE(u.popup->active_self());
        u.engine->run_frame();
        EXPECT_EQ(root.get(), nullptr) << "the prompt's object is gone for the rest of the run";
        EXPECT_TRUE(u.engine->get<gs::engine::AppServices>().opened_urls.empty());
    }
}

}  // namespace
}  // namespace gs::testing
