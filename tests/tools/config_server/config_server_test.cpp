/*
 * Tests the config server at three levels: its CSV and worksheet functions called directly, a
 * ConfigServer running on a thread inside the test, and the real executable as a child process. A
 * SheetDir writes a small spreadsheet folder, a server is started on it, and requests go over
 * loopback by an HTTP client or a raw socket. Many tests then read the CSV file or load it again,
 * to see that what the server answered is also what it stored. Servers are stopped and their
 * threads joined before such a check on the file, and the helpers' destructors do that.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include "engine/core/log_sink.h"
#include "platform/json.h"
#include "support/temp_dir.h"
#include "tools/config_server/config_server.h"
#include "tools/config_server/sheet.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
// The password the tests start servers with. Some of them also search the log or the program's
// output for it, so it must be a text that would not turn up there by chance.
const char* kPass = "s3cret-pa55";

// A spreadsheet "myssid" of two sheets, in a folder of its own.
struct SheetDir {
    // Must stay declared before dir, which is built from its path: members are initialised in the
    // order of declaration. Its destructor removes the folder with the sheets in it.
    gs::testing::TempDir root;
    fs::path dir = fs::path(root.path()) / "myssid";
    // The default sheet has the awkward cells of CSV: a comma, a line break and a tab inside
    // quotes, and a doubled quote that stands for one. Tests that need another Config sheet pass
    // its whole text.
    explicit SheetDir(const std::string& config =
                          "bundleIdentifier,MoreGamesLink,moreGamesImageLink,Version\r\n"
                          "org.a,\"l1,\r\n\tl2\",\"i1,i2\",2.0\r\n"
                          "org.gigastomp.game,\"say \"\"hi\"\"\",img,1.1\r\n") {
        fs::create_directories(dir);
        // Binary mode, so that the line ends reach the file exactly as written in the test.
        std::ofstream(dir / "Config.csv", std::ios::binary) << config;
        // No line end after the header: an appended row must not join it.
        std::ofstream(dir / "Statistics.csv", std::ios::binary) << "ballName,collisionMagnitude";
    }
};

// A server on a thread of its own for the length of a scope. The thread holds a pointer to this
// object's server, so the object has to stay where it was made. When creation fails the
// expectation reports why and no thread starts; get() may then not be called.
struct Running {
    std::unique_ptr<gs::config_server::ConfigServer> server;
    std::thread thread;
    std::string host;
    explicit Running(const std::string& dir, size_t connections = 16, int timeout_ms = 1000,
                     std::string host_ = "127.0.0.1")
        : host(std::move(host_)) {
        std::string error;
        server = gs::config_server::ConfigServer::create({.sheet_dir = dir,
                                                          .password = kPass,
                                                          .host = host,
                                                          .max_connections = connections,
                                                          .timeout_ms = timeout_ms},
                                                         error);
        EXPECT_TRUE(server) << error;
        if (server) thread = std::thread([this] { server->run(); });
    }
    ~Running() {
        if (!server) return;
        // run() does not return before stop() is called, so joining first would hang.
        server->stop();
        thread.join();
    }
    httplib::Result get(const std::string& query) {
        // A new client, and so a new connection, per request. A refused connection or a second
        // without an answer gives an empty Result, which callers check before they look at the
        // status.
        httplib::Client c(host, server->port());
        c.set_connection_timeout(1);
        c.set_read_timeout(1);
        return c.Get("/exec?" + query);
    }
};

TEST(ConfigServer, AnswersEachCaseOfItsTable) {
    SheetDir sheet;
    gs::engine::LogCapture log;
    Running s(sheet.dir.string());
    struct Case {
        std::string query;
        int status;
        // Read together with the status: empty with 200 means that the rows are compared, empty
        // with an error status means that the answer just has to be JSON.
        std::string body;  // empty: the rows
    };
    // Complete but for the action. Cases add to it, so "&pass=x" makes the password appear twice,
    // which is a 400, whereas a single wrong password is answered with 200 and a JSON string.
    const std::string ok = "ssid=myssid&sheet=Config&pass=" + std::string(kPass);
    const Case cases[] = {
        {ok + "&action=GetData", 200, ""},
        {"ssid=myssid&sheet=Config&pass=wrong&action=GetData", 200, "\"Incorrect Password.\""},
        {"ssid=myssid&sheet=Config&pass=&action=GetData", 200, "\"Incorrect Password.\""},
        {"ssid=myssid&sheet=Config&pass=s3cret-pa55x&action=GetData", 200, "\"Incorrect Password.\""},
        {"ssid=other&sheet=Config&pass=" + std::string(kPass) + "&action=GetData", 404, "\"No such spreadsheet.\""},
        {"ssid=myssid&sheet=..%2FConfig&pass=" + std::string(kPass) + "&action=GetData", 404, "\"No such sheet.\""},
        {"ssid=myssid&sheet=Nope&pass=" + std::string(kPass) + "&action=GetData", 404, "\"No such sheet.\""},
        {ok, 400, "\"Bad request: action is GetData or SetData.\""},
        {ok + "&action=Drop", 400, "\"Bad request: action is GetData or SetData.\""},
        {"ssid=myssid&sheet=Config&action=GetData", 400, ""},
        {ok + "&action=GetData&pass=x", 400, ""},
        {ok + "&action=GetData&extra=1", 400, "\"Bad request: unknown parameter.\""},
        {ok + "&action=SetData&val1=only", 400, ""},
    };
    for (const Case& c : cases) {
        auto res = s.get(c.query);
        ASSERT_TRUE(res) << c.query;
        EXPECT_EQ(res->status, c.status) << c.query;
        // GetData gives one object per row after the header, keyed by column name and in column
        // order. The quoted cells must come back with their line break and quotes intact.
        if (c.status == 200 && c.body.empty()) {
            auto rows = gs::json::parse(res->body);
            ASSERT_TRUE(rows) << res->body;
            ASSERT_EQ(rows.value->size(), 2u);
            auto row = *rows.value->at(1);
            EXPECT_EQ(row.keys(),
                      (std::vector<std::string>{"bundleIdentifier", "MoreGamesLink", "moreGamesImageLink", "Version"}));
            EXPECT_EQ(row.get("bundleIdentifier")->string(), "org.gigastomp.game");
            EXPECT_EQ(row.get("MoreGamesLink")->string(), "say \"hi\"");
            EXPECT_EQ(rows.value->at(0)->get("MoreGamesLink")->string(), "l1,\r\n\tl2");
            EXPECT_EQ(row.get("Version")->string(), "1.1");  // text, not a number
        } else if (!c.body.empty()) {
            EXPECT_EQ(res->body, c.body) << c.query;
        } else {
            EXPECT_TRUE(gs::json::parse(res->body)) << "an error answer is still JSON: " << res->body;
        }
    }
    // One of the guesses above is the password with an x added, so a log line that quoted the
    // guess would be caught here as well.
    for (const auto& line : log.lines()) EXPECT_EQ(line.text.find(kPass), std::string::npos) << line.text;
    EXPECT_TRUE(log.contains("wrong password"));
}

// The text {server} in a cell is replaced by the server's own address when the rows are read, and
// the folder's images directory is served under /images/.
TEST(ConfigServer, ServesThePicturesOfItsFolderAndNamesItselfWhereTheSheetSaysServer) {
    SheetDir sheet(
        "bundleIdentifier,MoreGamesLink,moreGamesImageLink,Version\r\n"
        "org.gigastomp.game,l,\"{server}/images/a.png,{server}/images/b.png\",1.1\r\n");
    fs::create_directories(sheet.dir / "images");
    // A PNG signature followed by plain text: the test shows that the bytes are passed on as they
    // are, without being decoded.
    const std::string png = "\x89PNG\r\n\x1a\n-not-decoded-here";
    std::ofstream(sheet.dir / "images" / "a.png", std::ios::binary) << png;
    gs::engine::LogCapture log;
    Running s(sheet.dir.string());
    const std::string base = "http://127.0.0.1:" + std::to_string(s.server->port());
    auto rows = gs::json::parse(s.get("ssid=myssid&sheet=Config&pass=" + std::string(kPass) + "&action=GetData")->body);
    ASSERT_TRUE(rows);
    // Both places in the one cell are replaced, although b.png does not exist. The sheet's text is
    // not checked against the folder.
    EXPECT_EQ(rows.value->at(0)->get("moreGamesImageLink")->string(), base + "/images/a.png," + base + "/images/b.png");
    httplib::Client c("127.0.0.1", s.server->port());
    struct Case {
        const char* path;
        int status;  // 0: refused, whatever the status (a missing picture, or not a picture's name)
    };
    for (const Case& k : {Case{"/images/a.png", 200}, Case{"/images/b.png", 404}, Case{"/images/..%2FConfig.csv", 0},
                          Case{"/images/../Config.csv", 0}, Case{"/images/a.txt", 0}}) {
        auto res = c.Get(k.path);
        ASSERT_TRUE(res) << k.path;
        if (k.status) EXPECT_EQ(res->status, k.status) << k.path;
        else EXPECT_GE(res->status, 400) << k.path;
        if (k.status == 200) {
            EXPECT_EQ(res->body, png);
            EXPECT_EQ(res->get_header_value("Content-Type"), "image/png");
        } else {
            // A refused path must not leak the sheet either. The name of its first column would
            // give that away in the body.
            EXPECT_EQ(res->body.find("bundleIdentifier"), std::string::npos) << k.path;
        }
    }
}

// Appends two rows, tries two that must be refused, and then looks at the result twice: through
// GetData while the server runs and from the file after it has stopped.
TEST(ConfigServer, SetDataAppendsToTheSheetAndItsFile) {
    SheetDir sheet;
    {
        Running s(sheet.dir.string());
        const std::string base = "ssid=myssid&sheet=Statistics&pass=" + std::string(kPass) + "&action=SetData";
        // Decodes to Ball, "red" and 3.5. The comma and the quotes mean that the cell has to be
        // quoted in the file, with its quotes doubled.
        auto r1 = s.get(base + "&val1=Ball%2C%20%22red%22&val2=3.5");
        ASSERT_TRUE(r1);
        EXPECT_EQ(r1->body, "RCVD OK");
        ASSERT_EQ(s.get(base + "&val1=second&val2=%3D1%2B1")->body, "RCVD OK");
        // %FF is a byte that cannot occur in UTF-8, so the row is refused before it can make the
        // file unreadable to the strict reader.
        auto bad = s.get(base + "&val1=%FF&val2=1");
        ASSERT_TRUE(bad);
        EXPECT_EQ(bad->status, 400);
        auto wrong = s.get("ssid=myssid&sheet=Statistics&pass=no&action=SetData&val1=x&val2=1");
        EXPECT_EQ(wrong->body, "\"Incorrect Password.\"");
        auto rows =
            gs::json::parse(s.get("ssid=myssid&sheet=Statistics&pass=" + std::string(kPass) + "&action=GetData")->body);
        ASSERT_TRUE(rows);
        // Two rows and not four: neither the invalid text nor the request with the wrong password
        // left anything behind.
        ASSERT_EQ(rows.value->size(), 2u);
        EXPECT_EQ(rows.value->at(0)->get("ballName")->string(), "Ball, \"red\"");
        EXPECT_EQ(rows.value->at(0)->get("collisionMagnitude")->string(), "3.5");
    }
    // The file reads back through the same strict reader: the row survives a restart.
    std::string error;
    auto loaded = gs::config_server::load_spreadsheet(sheet.dir.string(), error);
    ASSERT_TRUE(loaded) << error;
    const auto& stats = loaded->sheets.at("Statistics");
    EXPECT_EQ(stats.columns, (std::vector<std::string>{"ballName", "collisionMagnitude"}));
    ASSERT_EQ(stats.rows.size(), 2u);
    EXPECT_EQ(stats.rows[0][0], "Ball, \"red\"");
    // The second value looks like a formula. It is guarded in the file, and the loader takes the
    // guard off again, so the value equals what was sent.
    EXPECT_EQ(stats.rows[1], (std::vector<std::string>{"second", "=1+1"}));
}

TEST(ConfigServer, ABadSheetRefusesToStartNamingFileLineAndColumn) {
    SheetDir sheet("a,b\r\n1,\"open\r\n");
    std::string error;
    auto server = gs::config_server::ConfigServer::create({.sheet_dir = sheet.dir.string(), .password = kPass}, error);
    EXPECT_FALSE(server);
    // The place is that of the opening quote, not of the end of the text: in the second line, 1
    // and the comma take columns 1 and 2, so the quote is at 3.
    EXPECT_NE(error.find("Config.csv:2:3: a quoted field that never ends"), std::string::npos) << error;
    EXPECT_FALSE(gs::config_server::ConfigServer::create({.sheet_dir = sheet.dir.string(), .password = ""}, error));
}

TEST(Csv, ParsesStrictlyWithPlaces) {
    struct Case {
        std::string text;
        std::string error;  // empty: parses
    };
    // Places are line and column, both counted from 1: in 1,x"y the stray quote is the fourth
    // character, hence 2:4. The case with a zero byte gives its length of 8, as the string would
    // otherwise end at that byte.
    const Case cases[] = {
        {"a,b\n1,2", ""},
        {"a,b\r\n\"x\r\ny\",\"\"\r\n", ""},
        {"a\n\"\"\"\"\n", ""},
        {"a,b\n1\n", "t:2: 1 fields, the first record has 2"},
        {"a,b\n1,x\"y\n", "t:2:4: a quote inside"},
        {"a,b\n\"1\"x,2\n", "t:2:4: after a closing quote"},
        {"a,b\r1,2\n", "t:1:4: a carriage return"},
        {"a,b\n1,\xff\n", "t:2:3: not UTF-8"},
        {std::string("a,b\n1,\0\n", 8), "t:2:3: not UTF-8"},
        {"", "t:1:1: empty"},
    };
    for (const Case& c : cases) {
        std::string error;
        auto r = gs::config_server::parse_csv(std::string_view(c.text.data(), c.text.size()), "t", error);
        if (c.error.empty()) {
            EXPECT_TRUE(r) << c.text << ": " << error;
        } else {
            EXPECT_FALSE(r) << c.text;
            // rfind with position 0 tests for a prefix, so a case needs to give just the start of
            // the message, the place included.
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave " << error;
        }
    }
    std::string error;
    auto r = gs::config_server::parse_csv("a,b\r\n\"x\r\ny\",\"q\"\"\"\r\n", "t", error);
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[1], (std::vector<std::string>{"x\r\ny", "q\""}));
    // A round trip through the writer and the reader, with a comma, quotes and a line feed in one
    // cell and an empty cell beside it.
    auto round =
        gs::config_server::parse_csv("h1,h2\r\n" + gs::config_server::csv_record({"a,\"b\"\n", ""}), "t", error);
    ASSERT_TRUE(round) << error;
    EXPECT_EQ((*round)[1], (std::vector<std::string>{"a,\"b\"\n", ""}));
    // A record of formula-like cells (the fuzzer found it as a header row) is written guarded and
    // reads back through its guard as the same values.
    const std::vector<std::string> formulas{"++++balme|le", "'=x", "@SUM(A1)", "-3.5", "plain", "'quoted"};
    auto guarded = gs::config_server::parse_csv(gs::config_server::csv_record(formulas), "t", error);
    ASSERT_TRUE(guarded) << error;
    ASSERT_EQ(guarded->size(), 1u);
    std::vector<std::string> back;
    // parse_csv leaves the guard in place, as the last check of this test shows, so each cell is
    // passed through unguarded_cell to get the original back.
    for (std::string cell : (*guarded)[0]) back.push_back(gs::config_server::unguarded_cell(std::move(cell)));
    EXPECT_EQ(back, formulas);
    EXPECT_EQ((*guarded)[0][0], "'++++balme|le") << "a spreadsheet program shows it as text";
}

TEST(ConfigServer, SilentOrOversizedClientsDoNotShutOthersOut) {
    SheetDir sheet;
    // Two connections at most and a time-out of 300 ms, against the three silent sockets below.
    Running s(sheet.dir.string(), 2, 300);
    // More silent connections than workers: each is dropped after a second without a request, so a
    // real request waits a round or two instead of forever.
    std::vector<int> silent;
    for (int i = 0; i < 3; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(s.server->port()));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        silent.push_back(fd);
    }
    httplib::Client c("127.0.0.1", s.server->port());
    // Longer than the other clients' time-out, because this request may have to wait until silent
    // connections have been dropped.
    c.set_read_timeout(3);
    auto res = c.Get("/?ssid=myssid&sheet=Config&pass=" + std::string(kPass) + "&action=GetData");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // The sheet name alone is 20000 bytes. It is answered with 414 for its length; the wrong
    // password in it plays no part.
    auto huge = c.Get("/?ssid=myssid&sheet=" + std::string(20000, 'x') + "&pass=p&action=GetData");
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->status, 414);
    for (int fd : silent) ::close(fd);
}

// A client of the test's own on a raw socket, to do what no HTTP library would.
struct RawClient {
    int fd = -1;
    explicit RawClient(int port) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            // Marks a failed connection. The tests check fd before they use the client, and the
            // destructor skips the close.
            fd = -1;
        }
        timeval t{0, 200'000};  // short waits: a send into a full buffer comes back to be retried
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
    }
    ~RawClient() {
        if (fd >= 0) ::close(fd);
    }
    // False once the service has closed its end (or reset it).
    bool send_all(std::string_view data) {
        while (!data.empty()) {
            // MSG_NOSIGNAL turns a send to a closed connection into an error; without it SIGPIPE
            // would end the whole test program. A send may take a part of the data, so the rest is
            // tried again. After a send time-out, open_for(0) decides whether there is still
            // someone to send to.
            ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
            if (n > 0) data.remove_prefix(static_cast<size_t>(n));
            else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && open_for(0)) continue;
            else return false;
        }
        return true;
    }
    // True while the connection stays open with nothing more to read for `ms`; what the service
    // sent before it closed is kept in `answer`.
    bool open_for(int ms) {
        pollfd p{fd, POLLIN, 0};
        // No event within the time means that the connection is open and silent. Anything else is
        // looked at with a recv that does not block.
        if (::poll(&p, 1, ms) == 0) return true;
        char buf[4096];
        ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            answer.append(buf, static_cast<size_t>(n));
            // The wait starts again at the full ms after data, since the close may follow the
            // answer. A recv of 0 bytes is an orderly close and ends it with false, as does a
            // reset.
            return open_for(ms);
        }
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    std::string answer;
};

// The options a hostile-client test runs with: short deadlines and two loops, fewer than the
// clients that misbehave at once.
gs::config_server::ConfigServerOptions hostile_options(const std::string& dir) {
    // A head must be complete within 600 ms, well under the general time-out of 3000 ms, so a test
    // can tell from a quick close that the head's own deadline was at work. Any of these can be
    // changed by the caller before the server is made.
    return {.sheet_dir = dir,
            .password = kPass,
            .threads = 2,
            .timeout_ms = 3000,
            .head_timeout_ms = 600,
            .max_head_bytes = 16384,
            .max_headers = 64};
}

// Like Running, but takes the full set of options. The destructor follows the same order: stop,
// then join.
struct Served {
    std::unique_ptr<gs::config_server::ConfigServer> server;
    std::thread thread;
    explicit Served(const gs::config_server::ConfigServerOptions& o) {
        std::string error;
        server = gs::config_server::ConfigServer::create(o, error);
        EXPECT_TRUE(server) << error;
        if (server) thread = std::thread([this] { server->run(); });
    }
    ~Served() {
        if (!server) return;
        server->stop();
        thread.join();
    }
    httplib::Result get_data() {
        httplib::Client c("127.0.0.1", server->port());
        c.set_connection_timeout(2);
        c.set_read_timeout(2);
        return c.Get("/exec?ssid=myssid&sheet=Config&pass=" + std::string(kPass) + "&action=GetData");
    }
};

// Runs each kind of misbehaviour with four clients at once against two threads. It checks that a
// normal request is answered in the meantime, that the service closes the bad connections, and
// that the answer before the close is the expected one.
TEST(ConfigServer, CutsHostileClientsWhileItServesGoodOnes) {
    struct Case {
        const char* what;
        // Runs on a client until the service closes it (true) or the client is done trying (false).
        std::function<bool(RawClient&)> act;
        const char* status;                 // the answer's status line before the close; "": none, just closed
        bool reset_may_eat_answer = false;  // the client was still sending, so a reset can come first
    };
    // Ends after one header line without the empty line that would finish the head. As long as a
    // client sends just this, the service has no complete request to answer.
    const std::string head =
        "GET /exec?ssid=myssid&sheet=Config&pass=" + std::string(kPass) + "&action=GetData HTTP/1.1\r\nHost: x\r\n";
    const Case cases[] = {
        {"opens a connection and says nothing", [](RawClient& c) { return !c.open_for(5000); }, ""},
        {"sends its request line and nothing more",
         [&](RawClient& c) { return !c.send_all(head) || !c.open_for(5000); }, ""},
        {"drips a header line every 150 ms, never ending its head",
         [&](RawClient& c) {
             if (!c.send_all(head)) return true;
             // Up to 60 lines at 150 ms make 9 s, against a deadline of 600 ms. A deadline that
             // began anew with every line would never fire, and the client would get to the end
             // and return false.
             for (int i = 0; i < 60; ++i)
                 if (!c.send_all("X-Drip: " + std::to_string(i) + "\r\n") || !c.open_for(150)) return true;
             return false;
         },
         ""},
        {"streams 48 MiB of header lines",
         [&](RawClient& c) {
             // 1011 bytes a line, so 17 of them pass the limit of 16384 bytes. The 48 MiB are
             // there to show that the service cuts the client off early instead of reading on.
             const std::string line = "X-Flood: " + std::string(1000, 'a') + "\r\n";
             if (!c.send_all(head)) return true;
             for (size_t sent = 0; sent < (size_t{48} << 20); sent += line.size())
                 if (!c.send_all(line)) return true;
             return !c.open_for(3000);
         },
         "HTTP/1.1 431", true},
        {"sends 200 short header lines",
         [&](RawClient& c) {
             std::string many = head;
             // Together these lines are 1890 bytes, far below the limit on the head's size, so the
             // refusal has to come from the limit of 64 headers.
             for (int i = 0; i < 200; ++i) many += "X-" + std::to_string(i) + ": 1\r\n";
             return !c.send_all(many + "\r\n") || !c.open_for(3000);
         },
         "HTTP/1.1 431"},
        {"sends a request line of 20000 bytes",
         [&](RawClient& c) {
             // Too long already in its first line, which gets 414 rather than the 431 for headers.
             return !c.send_all("GET /?sheet=" + std::string(20000, 'x') + " HTTP/1.1\r\nHost: x\r\n\r\n") ||
                    !c.open_for(3000);
         },
         "HTTP/1.1 414"},
    };
    SheetDir sheet;
    Served s(hostile_options(sheet.dir.string()));
    ASSERT_TRUE(s.server);
    for (const Case& c : cases) {
        // More of them than the service has threads: none may hold one.
        constexpr int kClients = 4;
        std::vector<std::unique_ptr<RawClient>> clients;
        std::vector<std::thread> threads;
        // Each thread writes its own int. A vector<bool> would pack neighbours into one word and
        // make these writes a data race. -1 stands for a result that was never set.
        std::vector<int> cut(kClients, -1);
        // The clients are connected before the first thread starts, so the vector no longer grows
        // while the threads index it.
        for (int i = 0; i < kClients; ++i) {
            clients.push_back(std::make_unique<RawClient>(s.server->port()));
            ASSERT_GE(clients.back()->fd, 0) << c.what;
        }
        for (int i = 0; i < kClients; ++i) threads.emplace_back([&, i] { cut[i] = c.act(*clients[i]) ? 1 : 0; });
        // While they misbehave, a good client is answered.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        auto good = s.get_data();
        ASSERT_TRUE(good) << c.what << ": a good client got no answer";
        EXPECT_EQ(good->status, 200) << c.what;
        for (auto& t : threads) t.join();
        for (int i = 0; i < kClients; ++i) {
            EXPECT_EQ(cut[i], 1) << c.what << ": the service never closed the connection";
            const std::string first_line = clients[i]->answer.substr(0, clients[i]->answer.find("\r\n"));
            // Closing a socket with unread data can send a reset, and that may discard the answer
            // before the client reads it. An empty answer is accepted for such a case, but a wrong
            // one is not.
            if (c.reset_may_eat_answer && first_line.empty()) continue;
            // For a case without a status line this compares two empty strings and passes, which
            // is why the whole answer is checked to be empty just below.
            EXPECT_EQ(first_line.substr(0, std::strlen(c.status)), c.status) << c.what;
            if (!*c.status) {
                EXPECT_EQ(clients[i]->answer, "") << c.what;
            }
        }
    }
    EXPECT_EQ(s.get_data()->status, 200) << "served after them all";
}

// Holds 1000 connections that send nothing and asks three times for data beside them. The idle
// ones must still be open at the end, so making room by dropping them would fail too.
TEST(ConfigServer, AThousandIdleConnectionsLeaveRoomForANewOne) {
    // Each connection is a descriptor here and one in the service.
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    // 1000 connections with two descriptors each are 2000; the other 200 are for whatever else the
    // process has open. The hard limit is checked before anything is changed, so a skipped test
    // leaves no trace.
    if (files.rlim_max < 2200) GTEST_SKIP() << "the descriptor limit is " << files.rlim_max;
    const rlim_t before = files.rlim_cur;
    // Raises the soft limit where it is lower and never reduces it.
    files.rlim_cur = std::max<rlim_t>(files.rlim_cur, 2200);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);
    {
        SheetDir sheet;
        auto options = hostile_options(sheet.dir.string());
        // With the usual 600 ms of these options, the idle connections would be cut for their
        // missing heads before they could be counted.
        options.head_timeout_ms = 20000;  // they stay for the whole test
        Served s(options);
        ASSERT_TRUE(s.server);
        std::vector<std::unique_ptr<RawClient>> idle;
        for (int i = 0; i < 1000; ++i) {
            idle.push_back(std::make_unique<RawClient>(s.server->port()));
            ASSERT_GE(idle.back()->fd, 0) << "connection " << i << " was refused";
        }
        for (int round = 0; round < 3; ++round) {
            auto good = s.get_data();
            ASSERT_TRUE(good) << "a new client was refused beside 1,000 idle ones";
            EXPECT_EQ(good->status, 200);
        }
        int open = 0;
        for (auto& c : idle) open += c->open_for(0);
        EXPECT_EQ(open, 1000) << "idle connections were dropped to make room";
    }
    // Put back after the block has closed the sockets and stopped the server, so that later tests
    // run with the limit they had.
    files.rlim_cur = before;
    ::setrlimit(RLIMIT_NOFILE, &files);
}

// Covers two orders: stop() clearly before run(), and stop() racing with a run() on another
// thread. A stop request that got lost would leave this test hanging in run() or in join().
TEST(ConfigServer, StopsEvenWhenAskedBeforeItRuns) {
    SheetDir sheet;
    std::string error;
    auto server = gs::config_server::ConfigServer::create({.sheet_dir = sheet.dir.string(), .password = kPass}, error);
    ASSERT_TRUE(server) << error;
    // Known as soon as the server is created, since the port is bound there and not in run().
    const int first_port = server->port();
    server->stop();
    server->run();  // returns at once rather than serving
    httplib::Client first("127.0.0.1", first_port);
    first.set_connection_timeout(1);
    first.set_read_timeout(1);
    EXPECT_FALSE(first.Get("/")) << "the port still answers after stop";
    auto again = gs::config_server::ConfigServer::create({.sheet_dir = sheet.dir.string(), .password = kPass}, error);
    std::thread t([&] { again->run(); });
    const int port = again->port();
    again->stop();  // possibly before the accept loop began
    t.join();
    httplib::Client c("127.0.0.1", port);
    c.set_connection_timeout(1);
    c.set_read_timeout(1);
    EXPECT_FALSE(c.Get("/")) << "the port still answers after stop";
}

TEST(ConfigServer, SecretsCompareWhateverTheirLength) {
    EXPECT_TRUE(gs::config_server::same_secret("abc", "abc"));
    // The wrong guesses are an empty one, a prefix, a longer text with the secret in front, one of
    // equal length, the secret twice, and another case. The doubled one would pass a comparison
    // that wraps around at the secret's end.
    for (const char* g : {"", "ab", "abcd", "abd", "abcabc", "ABC"})
        EXPECT_FALSE(gs::config_server::same_secret(g, "abc")) << g;
}

// The real executable: the password's sources, the printed port, and SIGTERM.
struct Process {
    pid_t pid = -1;
    // The read end of a pipe that carries the child's stdout and stderr together, in the order in
    // which they were written.
    int out = -1;
    // `file_limit` >= 0: the child may write files only up to that many bytes (RLIMIT_FSIZE), which
    // is how a full disk looks to it: a write that crosses the limit is cut short, the next fails.
    Process(std::vector<std::string> args, const std::vector<std::string>& env_extra, long file_limit = -1) {
        int p[2];
        EXPECT_EQ(::pipe(p), 0);
        // posix_spawn has no way to set a resource limit in the child, so this case goes through
        // fork and exec.
        if (file_limit >= 0) {
            spawn_limited(args, env_extra, file_limit, p);
            return;
        }
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, p[1], 1);
        posix_spawn_file_actions_adddup2(&fa, p[1], 2);
        posix_spawn_file_actions_addclose(&fa, p[0]);
        args.insert(args.begin(), GIGASTOMP_EXE);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env_s;
        // A password set in the environment of the test run is left out, so the child sees one
        // just when the test passes it in env_extra.
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("GIGASTOMP_CONFIG_PASSWORD=", 0) != 0) env_s.push_back(*e);
        env_s.insert(env_s.end(), env_extra.begin(), env_extra.end());
        std::vector<char*> envp;
        // envp points into the strings of env_s, so it can be filled only after the last string
        // has been added.
        for (auto& e : env_s) envp.push_back(e.data());
        envp.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid, GIGASTOMP_EXE, &fa, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&fa);
        ::close(p[1]);
        // The parent's write end is closed by now, so reading from out ends when the child does.
        out = p[0];
    }
    static std::vector<std::string> environment(const std::vector<std::string>& env_extra) {
        std::vector<std::string> env_s;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("GIGASTOMP_CONFIG_PASSWORD=", 0) != 0) env_s.push_back(*e);
        env_s.insert(env_s.end(), env_extra.begin(), env_extra.end());
        return env_s;
    }
    void spawn_limited(std::vector<std::string> args, const std::vector<std::string>& env_extra, long limit, int p[2]) {
        args.insert(args.begin(), GIGASTOMP_EXE);
        // The argument and environment arrays are made before the fork, because allocating is not
        // among the calls the child may make afterwards.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env_s = environment(env_extra);
        std::vector<char*> envp;
        for (auto& e : env_s) envp.push_back(e.data());
        envp.push_back(nullptr);
        pid = ::fork();
        if (pid == 0) {
            // Only async-signal-safe calls until exec.
            ::dup2(p[1], 1);
            ::dup2(p[1], 2);
            ::close(p[0]);
            // Sets the soft and the hard limit, so the program cannot raise it again. It counts a
            // file's size from its start, and it does not apply to the output pipe.
            rlimit r{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
            ::setrlimit(RLIMIT_FSIZE, &r);
            ::signal(SIGXFSZ, SIG_IGN);  // an ignored signal stays ignored across exec
            ::execve(GIGASTOMP_EXE, argv.data(), envp.data());
            ::_exit(127);
        }
        EXPECT_GT(pid, 0);
        ::close(p[1]);
        out = p[0];
    }
    // Reads output until `pattern` matches or the process ends; returns all read.
    std::string read_until(const std::regex& pattern) {
        std::string all;
        char buf[512];
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        // A read blocks until there is output or the child's end of the pipe is closed, and the
        // deadline is looked at between reads. Text after the match may be in the result too, if
        // it came with the same read.
        while (!std::regex_search(all, pattern) && std::chrono::steady_clock::now() < deadline) {
            ssize_t n = ::read(out, buf, sizeof buf);
            if (n <= 0) break;
            all.append(buf, n);
        }
        return all;
    }
    int wait_exit() {
        int status = 0;
        // 300 tries of 10 ms are about 3 s. An end by signal gives 128 plus its number, so a
        // SIGTERM that was not handled would show as 143 and not as 0. The child is reaped here,
        // so pid is of no use afterwards.
        for (int i = 0; i < 300; ++i) {
            if (::waitpid(pid, &status, WNOHANG) == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
    // Closes the pipe and nothing else; ending and reaping the child is left to wait_exit(), which
    // the tests call for each process.
    ~Process() { ::close(out); }
};

// Runs the program from start to stop as a user would: port 0 lets the system choose, the printed
// address tells the test which port it was, and SIGTERM ends it.
TEST(ConfigServerCommand, ServesOnAPrintedPortAndStopsOnSigterm) {
    SheetDir sheet;
    Process p({"config-server", "--sheet", sheet.dir.string(), "--port", "0"},
              {"GIGASTOMP_CONFIG_PASSWORD=" + std::string(kPass)});
    std::smatch m;
    // The slash after the digits matters: output can arrive in pieces, and without it the match
    // could stop in the middle of the port number.
    std::string out = p.read_until(std::regex("127\\.0\\.0\\.1:(\\d+)/"));
    ASSERT_TRUE(std::regex_search(out, m, std::regex("127\\.0\\.0\\.1:(\\d+)/"))) << out;
    // m refers to characters inside out, so the port has to be taken before more text is appended
    // to out.
    httplib::Client c("127.0.0.1", std::stoi(m[1]));
    c.set_read_timeout(1);
    auto res = c.Get("/?ssid=myssid&sheet=Config&pass=" + std::string(kPass) + "&action=GetData");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    ::kill(p.pid, SIGTERM);
    EXPECT_EQ(p.wait_exit(), 0);
    // What the child wrote before it exited is still in the pipe, so its last lines can be read
    // after wait_exit().
    out += p.read_until(std::regex("stopped"));
    EXPECT_NE(out.find("SIGTERM: stopping"), std::string::npos) << out;
    EXPECT_EQ(out.find(kPass), std::string::npos) << out;
}

// Three runs: a password on the command line is a usage error with exit code 2, no password at all
// ends with 1, and one from a file starts the service.
TEST(ConfigServerCommand, TakesThePasswordFromAFileNeverTheCommandLine) {
    SheetDir sheet;
    Process refused({"config-server", "--sheet", sheet.dir.string(), "--password", kPass}, {});
    EXPECT_EQ(refused.wait_exit(), 2);
    EXPECT_NE(refused.read_until(std::regex("never")).find("never given on the command line"), std::string::npos);

    // This folder does not exist, so there is no stored password to be found in it.
    fs::path empty_data = sheet.dir.parent_path() / "data";
    Process none({"config-server", "--sheet", sheet.dir.string(), "--data-dir", empty_data.string()}, {});
    EXPECT_EQ(none.wait_exit(), 1);
    EXPECT_NE(none.read_until(std::regex("no password")).find("no password"), std::string::npos);

    fs::path file = sheet.dir.parent_path() / "pw";
    // The line end is not part of the password: the request further down sends it without one and
    // must be accepted.
    std::ofstream(file) << kPass << "\n";
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    Process p({"config-server", "--sheet", sheet.dir.string(), "--port", "0", "--password-file", file.string()}, {});
    std::string out = p.read_until(std::regex("127\\.0\\.0\\.1:(\\d+)/"));
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex("127\\.0\\.0\\.1:(\\d+)/"))) << out;
    httplib::Client c("127.0.0.1", std::stoi(m[1]));
    auto res = c.Get("/?ssid=myssid&sheet=Config&pass=" + std::string(kPass) + "&action=GetData");
    ASSERT_TRUE(res);
    // The status would not be enough, as a wrong password is answered with 200 as well. That
    // answer starts with a quote, and rows start with a bracket.
    EXPECT_EQ(res->body.front(), '[');
    ::kill(p.pid, SIGINT);
    EXPECT_EQ(p.wait_exit(), 0);
}

std::string file_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

const std::string kHeader = "h1,h2\r\n\"a\",\"b\"\r\n";

// A file whose last record breaks off, as after a crash during a write, still loads. The cut
// record is left out, the log names its place, and the next SetData takes over its bytes.
TEST(Worksheet, ACutLastRecordIsLeftOutNamedAndWrittenOver) {
    struct Case {
        std::string tail;   // after kHeader's whole records
        std::string where;  // what the warning names
    };
    // The cuts fall inside a quoted field, between fields, between the two bytes of a line end,
    // and inside a character of several bytes. In "c","d the open quote is the fifth character, so
    // the warning says 3:5.
    const Case cases[] = {
        {"\"c\",\"d", "Config.csv:3:5: a quoted field that never ends"},
        {"\"c\",\"two\r\nlines", "Config.csv:3:5: a quoted field that never ends"},
        {"\"c\"", "Config.csv:3: 1 fields, the first record has 2"},
        {"\"c\",\"d\"\r", "Config.csv:3:8: a carriage return without a line feed"},
        {"\"c\",\"caf\xC3", "Config.csv:3:5: a quoted field that never ends"},
        {"\"c\",\"\xE2\x82", "Config.csv:3:5: a quoted field that never ends"},
        {"\xF0\x9F", "Config.csv:3: the text ends inside a UTF-8 character"},
    };
    for (const Case& c : cases) {
        SheetDir sheet(kHeader + c.tail);
        gs::engine::LogCapture log;
        {
            Running s(sheet.dir.string());
            ASSERT_TRUE(s.server) << c.tail;
            EXPECT_TRUE(log.contains(c.where)) << c.tail;
            auto rows =
                gs::json::parse(s.get("ssid=myssid&sheet=Config&pass=" + std::string(kPass) + "&action=GetData")->body);
            ASSERT_TRUE(rows) << c.tail;
            // One row, the one from kHeader. The cut record does not appear, not even with its
            // first field.
            EXPECT_EQ(rows.value->size(), 1u) << c.tail;
            auto set = s.get("ssid=myssid&sheet=Config&pass=" + std::string(kPass) + "&action=SetData&val1=new&val2=2");
            ASSERT_TRUE(set);
            EXPECT_EQ(set->body, "RCVD OK") << c.tail;
        }
        // The new row took the cut one's place on a line of its own, so the file reads whole.
        EXPECT_EQ(file_text(sheet.dir / "Config.csv"), kHeader + "\"new\",\"2\"\r\n") << c.tail;
    }
}

TEST(Worksheet, ABrokenRecordThatIsNotACutStillRefusesTheSheet) {
    // These differ from a cut in one point each: more records follow, the text ends in a line end,
    // the error is one that more text could not mend, or the header itself is broken. Leaving the
    // record out would then lose data without a word, so loading fails.
    const std::pair<std::string, std::string> cases[] = {
        {kHeader + "\"c\"\r\n\"e\",\"f\"\r\n", "Config.csv:3: 1 fields"},                  // in the middle
        {kHeader + "\"c\",\"open\r\n", "Config.csv:3:5: a quoted field that never ends"},  // ends in a line end
        {kHeader + "\"c\"x,\"d", "Config.csv:3:4: after a closing quote"},
        {"\"h1,h2", "Config.csv:1:1: a quoted field that never ends"},  // no columns to keep
        {kHeader + "\"c\",\"\xFF\"", "Config.csv:3:6: not UTF-8"},
    };
    for (const auto& [text, error_start] : cases) {
        SheetDir sheet(text);
        std::string error;
        EXPECT_FALSE(gs::config_server::load_spreadsheet(sheet.dir.string(), error)) << text;
        EXPECT_NE(error.find(error_start), std::string::npos) << text << " gave " << error;
    }
}

// The file starts with the three bytes of a UTF-8 byte order mark and ends in a cut record. The
// column name must come out without the mark, and the place to write the next row must be counted
// with it.
TEST(Worksheet, AByteOrderMarkIsNoPartOfTheFirstColumnsName) {
    SheetDir sheet(
        "\xEF\xBB\xBF"
        "bundleIdentifier,Version\r\norg.gigastomp.game,1.2\r\n\"org.x\",\"3");
    gs::engine::LogCapture log;
    {
        Running s(sheet.dir.string());
        auto rows =
            gs::json::parse(s.get("ssid=myssid&sheet=Config&pass=" + std::string(kPass) + "&action=GetData")->body);
        ASSERT_TRUE(rows);
        ASSERT_EQ(rows.value->size(), 1u);
        EXPECT_EQ(rows.value->at(0)->keys(), (std::vector<std::string>{"bundleIdentifier", "Version"}));
        EXPECT_TRUE(log.contains("Config.csv:3:"));
        // Written over the cut record, counting the mark's three bytes.
        ASSERT_EQ(s.get("ssid=myssid&sheet=Config&pass=" + std::string(kPass) + "&action=SetData&val1=a&val2=b")->body,
                  "RCVD OK");
    }
    // The mark is still there, the whole row is untouched, and the new row begins exactly where
    // the cut one did.
    EXPECT_EQ(file_text(sheet.dir / "Config.csv"),
              "\xEF\xBB\xBF"
              "bundleIdentifier,Version\r\norg.gigastomp.game,1.2\r\n\"a\",\"b\"\r\n");
}

TEST(Worksheet, CellsASpreadsheetWouldRunAreStoredAsTextAndReadBackAsSent) {
    struct Case {
        std::string sent, query, stored;
    };
    // A value is guarded with a leading quote when it starts with =, +, -, @, a tab or a carriage
    // return. One that already looks guarded gets a second quote, so that taking one off gives
    // back '=x; 'plain needs none and stays as it is.
    const Case cases[] = {
        {"=1+1", "%3D1%2B1", "\"'=1+1\""},
        {"+1", "%2B1", "\"'+1\""},
        {"-2", "-2", "\"'-2\""},
        {"@SUM(A1)", "%40SUM(A1)", "\"'@SUM(A1)\""},
        {"\tx", "%09x", "\"'\tx\""},
        {"\rx", "%0Dx", "\"'\rx\""},
        {"'=x", "'%3Dx", "\"''=x\""},  // a guard-like value of the client's own keeps its quote
        {"'plain", "'plain", "\"'plain\""},
        {"a=b", "a%3Db", "\"a=b\""},
    };
    SheetDir sheet;
    // val1 comes last so that a case's encoded text can simply be appended. The order of the
    // parameters makes no difference to the columns.
    const std::string set = "ssid=myssid&sheet=Statistics&pass=" + std::string(kPass) + "&action=SetData&val2=1&val1=";
    const std::string get = "ssid=myssid&sheet=Statistics&pass=" + std::string(kPass) + "&action=GetData";
    {
        Running s(sheet.dir.string());
        for (const Case& c : cases) ASSERT_EQ(s.get(set + c.query)->body, "RCVD OK") << c.sent;
        auto rows = gs::json::parse(s.get(get)->body);
        ASSERT_TRUE(rows);
        ASSERT_EQ(rows.value->size(), std::size(cases));
        for (size_t k = 0; k < std::size(cases); ++k)
            EXPECT_EQ(rows.value->at(k)->get("ballName")->string(), cases[k].sent);
    }
    const std::string text = file_text(sheet.dir / "Statistics.csv");
    // The line ends on both sides tie the match to a whole row. For the first row this also shows
    // that a line end was put after the header, which the file did not have.
    for (const Case& c : cases) EXPECT_NE(text.find("\r\n" + c.stored + ",\"1\"\r\n"), std::string::npos) << c.sent;
    Running again(sheet.dir.string());  // and after a restart
    auto rows = gs::json::parse(again.get(get)->body);
    ASSERT_TRUE(rows);
    for (size_t k = 0; k < std::size(cases); ++k)
        EXPECT_EQ(rows.value->at(k)->get("ballName")->string(), cases[k].sent);
}

// The real executable under a file size limit: the disk fills up in the middle of a row, or before it.
TEST(ConfigServerCommand, ARowThatDoesNotFitIsNotStoredAtAllAndTheSheetStaysAsItWas) {
    struct Case {
        // For 5, a part of even the short row fits, so a write is cut in the middle. For 40, the
        // short row fits but the long one, at 110 bytes, does not.
        long room;            // bytes the file may still grow by
        bool short_row_fits;  // a 12-byte row ("\r\n" first: the file has no final line end)
    };
    for (const Case& c : {Case{0, false}, Case{5, false}, Case{40, true}}) {
        SheetDir sheet;
        const fs::path stats = sheet.dir / "Statistics.csv";
        const std::string before = file_text(stats);
        // The limit is on the whole file, so the room is added to its present size: 27 bytes of
        // header give limits of 27, 32 and 67.
        const long limit = static_cast<long>(fs::file_size(stats)) + c.room;
        Process p({"config-server", "--sheet", sheet.dir.string(), "--port", "0"},
                  {"GIGASTOMP_CONFIG_PASSWORD=" + std::string(kPass)}, limit);
        std::string out = p.read_until(std::regex("127\\.0\\.0\\.1:(\\d+)/"));
        std::smatch m;
        ASSERT_TRUE(std::regex_search(out, m, std::regex("127\\.0\\.0\\.1:(\\d+)/"))) << out;
        httplib::Client client("127.0.0.1", std::stoi(m[1]));
        client.set_read_timeout(2);
        const std::string set = "/?ssid=myssid&sheet=Statistics&pass=" + std::string(kPass) + "&action=SetData";
        auto big = client.Get(set + "&val1=" + std::string(100, 'x') + "&val2=1");
        ASSERT_TRUE(big);
        EXPECT_EQ(big->status, 500) << c.room;
        // Compared while the service is still running: a row written in part has to be taken back
        // at once, or the next row would be joined to it.
        EXPECT_EQ(file_text(stats), before) << "a part of the row stayed, room " << c.room;
        auto small = client.Get(set + "&val1=ok&val2=1");
        ASSERT_TRUE(small);
        // With room for 40 bytes this succeeds after the failed attempt, which shows that one
        // failure does not stop the sheet from taking rows and that the space was given back.
        EXPECT_EQ(small->status, c.short_row_fits ? 200 : 500) << c.room;
        auto rows = gs::json::parse(
            client.Get("/?ssid=myssid&sheet=Statistics&pass=" + std::string(kPass) + "&action=GetData")->body);
        ASSERT_TRUE(rows);
        // The rows in memory must agree with the file, so a row that could not be written must not
        // be served either.
        EXPECT_EQ(rows.value->size(), c.short_row_fits ? 1u : 0u) << c.room;
        ::kill(p.pid, SIGTERM);
        EXPECT_EQ(p.wait_exit(), 0);
        out += p.read_until(std::regex("stopped"));
        EXPECT_NE(out.find("Statistics.csv: the row was not stored"), std::string::npos) << out;
        std::string error;
        auto loaded = gs::config_server::load_spreadsheet(sheet.dir.string(), error);
        ASSERT_TRUE(loaded) << "the service could not start on its own file again: " << error;
        EXPECT_EQ(loaded->sheets.at("Statistics").rows.size(), c.short_row_fits ? 1u : 0u);
    }
}

TEST(ConfigServer, AnIpv6HostIsBracketedInItsAddress) {
    EXPECT_EQ(gs::config_server::http_address("::1", 8080), "http://[::1]:8080");
    EXPECT_EQ(gs::config_server::http_address("127.0.0.1", 8080), "http://127.0.0.1:8080");
    SheetDir sheet("bundleIdentifier,moreGamesImageLink\r\norg.gigastomp.game,{server}/images/a.png\r\n");
    {
        std::string error;
        // A trial server on ::1 finds out whether this machine has IPv6 loopback. It is destroyed
        // within the block, before the real one starts.
        if (!gs::config_server::ConfigServer::create(
                {.sheet_dir = sheet.dir.string(), .password = kPass, .host = "::1"}, error))
            GTEST_SKIP() << "no IPv6 loopback here: " << error;
    }
    Running s(sheet.dir.string(), 16, 1000, "::1");
    auto res = s.get("ssid=myssid&sheet=Config&pass=" + std::string(kPass) + "&action=GetData");
    ASSERT_TRUE(res);
    auto rows = gs::json::parse(res->body);
    ASSERT_TRUE(rows) << res->body;
    // The address put in place of {server} needs the brackets, since the colons of ::1 could not
    // be told from the one before the port.
    EXPECT_EQ(rows.value->at(0)->get("moreGamesImageLink")->string(),
              "http://[::1]:" + std::to_string(s.server->port()) + "/images/a.png");

    Process p({"config-server", "--sheet", sheet.dir.string(), "--port", "0", "--host", "::1"},
              {"GIGASTOMP_CONFIG_PASSWORD=" + std::string(kPass)});
    // The same rule for the address the program prints, checked up to the slash so that the port
    // is complete.
    std::string out = p.read_until(std::regex("listening on http://\\[::1\\]:\\d+/"));
    EXPECT_TRUE(std::regex_search(out, std::regex("listening on http://\\[::1\\]:\\d+/"))) << out;
    ::kill(p.pid, SIGTERM);
    EXPECT_EQ(p.wait_exit(), 0);
}

}  // namespace
