#include "tools/config_server/config_server.h"

#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/core/files.h"
#include "engine/core/log_sink.h"
#include "platform/log.h"

namespace gs::config_server {

namespace fs = std::filesystem;

bool same_secret(const std::string& given, const std::string& expected) {
    // Every byte of `expected` is looked at whatever `given` holds, so the time says nothing about
    // how much of a guess was right.
    unsigned diff = given.size() != expected.size() ? 1u : 0u;
    const size_t n = given.size();
    for (size_t i = 0; i < expected.size(); ++i) {
        unsigned char g = n ? static_cast<unsigned char>(given[i % n]) : 0;
        diff |= g ^ static_cast<unsigned char>(expected[i]);
    }
    return diff == 0;
}

std::string http_address(const std::string& host, int port) {
    // An IPv6 address in a URL is bracketed, or its colons would read as the port's.
    const bool v6 = host.find(':') != std::string::npos && host.front() != '[';
    return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

namespace {

const char* kIncorrectPassword = "\"Incorrect Password.\"";

// Written by the JSON library the game reads it with. A sheet's text is UTF-8 (checked when it is
// read), so nothing is replaced.
std::string json_string(std::string_view s) {
    return nlohmann::json(std::string(s)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A sheet cannot know the port it is served on: "{server}" in a value stands for this service's
// own address, so the sample's picture links point at the pictures it serves.
std::string with_server(const std::string& value, const std::string& base) {
    static const std::string kToken = "{server}";
    std::string out;
    size_t from = 0;
    for (size_t at; (at = value.find(kToken, from)) != std::string::npos; from = at + kToken.size())
        out += value.substr(from, at - from) + base;
    return out + value.substr(from);
}

std::string rows_json(const Worksheet& ws, const std::string& base) {
    std::string out = "[";
    for (size_t r = 0; r < ws.rows.size(); ++r) {
        if (r) out += ',';
        out += '{';
        for (size_t c = 0; c < ws.columns.size(); ++c) {
            if (c) out += ',';
            out += json_string(ws.columns[c]) + ':' + json_string(with_server(ws.rows[r][c], base));
        }
        out += '}';
    }
    return out + "]";
}

// What a client sent, fit for one log line: control bytes cannot forge lines, length is capped.
std::string printable(std::string_view s) {
    std::string out;
    for (char c : s.substr(0, 64)) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    return s.size() > 64 ? out + "..." : out;
}

// httplib's own pool queues every accepted connection without limit. This one makes the accepting
// thread wait while every worker is busy, so what waits beyond the workers stays in the kernel's
// small listen backlog instead of piling up as open sockets in our memory.
class BoundedPool : public httplib::TaskQueue {
public:
    explicit BoundedPool(size_t n) : limit_(n) {
        for (size_t i = 0; i < n; ++i) threads_.emplace_back([this] { work(); });
    }
    void enqueue(std::function<void()> fn) override {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return busy_ + jobs_.size() < limit_ || shutdown_; });
        jobs_.push_back(std::move(fn));
        ready_.notify_one();
    }
    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            shutdown_ = true;
        }
        ready_.notify_all();
        room_.notify_all();
        for (auto& t : threads_) t.join();
    }

private:
    void work() {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return !jobs_.empty() || shutdown_; });
                if (jobs_.empty()) return;
                fn = std::move(jobs_.front());
                jobs_.pop_front();
                ++busy_;
            }
            fn();
            std::lock_guard lock(mutex_);
            --busy_;
            room_.notify_one();
        }
    }
    const size_t limit_;
    std::mutex mutex_;
    std::condition_variable ready_, room_;
    std::deque<std::function<void()>> jobs_;
    size_t busy_ = 0;
    bool shutdown_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace

struct ConfigServer::Impl {
    ConfigServerOptions options;
    Spreadsheet sheet;
    std::mutex mutex;  // the worksheets, the cached answers and the log
    std::map<std::string, std::string, std::less<>> answers;
    httplib::Server server;
    int port = 0;
    std::mutex run_mutex;
    bool stop_requested = false, entered = false;
    std::atomic<bool> exited{false};

    // httplib ignores a stop that comes before its accept loop has begun, which would leave run()
    // serving forever; wait for the loop (or its end) first.
    void stop_when_running() {
        while (!server.is_running() && !exited) std::this_thread::yield();
        server.stop();
    }

    void log_request(const httplib::Request& req, const std::string& action, const std::string& sheet_name, int status,
                     const std::string& note) {
        std::lock_guard lock(mutex);
        log::info("config-server: ", req.remote_addr, " ", req.method, " action=", printable(action),
                  " sheet=", printable(sheet_name), " -> ", status, note.empty() ? "" : " (" + note + ")");
    }

    std::string base_address() const { return http_address(options.host, port); }

    // GET /images/NAME.png: a picture of the sheet folder's images/, by a plain name only, so no
    // request reaches another file.
    void image(const httplib::Request& req, httplib::Response& res) {
        const std::string name = req.matches[1];
        // Only a regular file: a FIFO would hold the worker, a device never end.
        std::string why;
        auto picture =
            engine::read_regular_file((fs::path(options.sheet_dir) / "images" / name).string(), why, size_t{16} << 20);
        if (!picture || picture->empty()) {
            res.status = 404;
            res.set_content("no such picture", "text/plain");
        } else {
            res.status = 200;
            res.set_content(*picture, "image/png");
        }
        std::lock_guard lock(mutex);
        log::info("config-server: ", req.remote_addr, " GET /images/", printable(name), " -> ", res.status);
    }

    // One call: what it asked, and its answer, logged as it is given (never with the lock held:
    // the log takes it).
    struct Call {
        Impl& impl;
        const httplib::Request& req;
        httplib::Response& res;
        std::string action, ssid, sheet_name, pass, val1, val2;

        void reply(int status, const std::string& body, const std::string& note,
                   const char* type = "application/json") {
            res.status = status;
            res.set_content(body, type);
            impl.log_request(req, action, sheet_name, status, note);
        }
        bool one(const char* key, std::string& out) const {
            if (req.params.count(key) != 1) return false;
            out = req.params.find(key)->second;
            return true;
        }
    };

    // The parameters, each known and given once; false once the call has been answered.
    static bool read_query(Call& c) {
        c.one("action", c.action);
        c.one("sheet", c.sheet_name);
        for (const auto& [k, v] : c.req.params) {
            if (k != "action" && k != "ssid" && k != "sheet" && k != "pass" && k != "val1" && k != "val2") {
                c.reply(400, "\"Bad request: unknown parameter.\"", "unknown parameter " + printable(k));
                return false;
            }
        }
        const bool get = c.action == "GetData", set = c.action == "SetData";
        if (!get && !set) {
            c.reply(400, "\"Bad request: action is GetData or SetData.\"", "");
            return false;
        }
        if (!c.one("ssid", c.ssid) || !c.one("sheet", c.sheet_name) || !c.one("pass", c.pass) ||
            (set && (!c.one("val1", c.val1) || !c.one("val2", c.val2)))) {
            c.reply(400, "\"Bad request: ssid, sheet and pass once each (and val1, val2 for SetData).\"", "");
            return false;
        }
        return true;
    }

    void handle(const httplib::Request& req, httplib::Response& res) {
        Call c{*this, req, res};
        if (!read_query(c)) return;
        if (!same_secret(c.pass, options.password)) return c.reply(200, kIncorrectPassword, "wrong password");
        if (c.ssid != options.ssid) return c.reply(404, "\"No such spreadsheet.\"", "unknown ssid");
        if (c.action == "GetData") get_rows(c);
        else append_row(c);
    }

    // The worksheet the call names, `lock` held; null, unlocked and answered, when there is none.
    Worksheet* worksheet(Call& c, std::unique_lock<std::mutex>& lock) {
        lock.lock();
        auto it = sheet.sheets.find(c.sheet_name);
        if (it != sheet.sheets.end()) return &it->second;
        lock.unlock();
        c.reply(404, "\"No such sheet.\"", "unknown sheet");
        return nullptr;
    }

    // GetData: the rows as JSON, built once per change of the sheet.
    void get_rows(Call& c) {
        std::unique_lock lock(mutex, std::defer_lock);
        Worksheet* ws = worksheet(c, lock);
        if (!ws) return;
        auto cached = answers.find(c.sheet_name);
        if (cached == answers.end()) cached = answers.emplace(c.sheet_name, rows_json(*ws, base_address())).first;
        std::string body = cached->second;
        size_t rows = ws->rows.size();
        lock.unlock();
        c.reply(200, body, std::to_string(rows) + " rows");
    }

    // SetData: val1 and val2 as a new row's first two columns, appended to the sheet's file first.
    void append_row(Call& c) {
        std::unique_lock lock(mutex, std::defer_lock);
        Worksheet* ws = worksheet(c, lock);
        if (!ws) return;
        lock.unlock();
        if (c.val1.size() > options.max_value_bytes || c.val2.size() > options.max_value_bytes || !valid_utf8(c.val1) ||
            !valid_utf8(c.val2))
            return c.reply(400,
                           "\"Bad request: val1 and val2 are UTF-8 text of at most " +
                               std::to_string(options.max_value_bytes) + " bytes.\"",
                           "bad value");
        lock.lock();
        if (ws->columns.size() < 2) {
            lock.unlock();
            return c.reply(400, "\"Bad request: the sheet has fewer than two columns.\"", "narrow sheet");
        }
        std::vector<std::string> row(ws->columns.size());
        row[0] = c.val1;
        row[1] = c.val2;
        std::string why;
        if (!config_server::append_row(*ws, std::move(row), why)) {
            lock.unlock();
            log::error("config-server: ", why);
            return c.reply(500, "\"Could not store the row.\"", "write failed");
        }
        answers.erase(c.sheet_name);
        lock.unlock();
        c.reply(200, "RCVD OK", "row appended", "text/plain");
    }
};

ConfigServer::ConfigServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ConfigServer::~ConfigServer() { stop(); }
int ConfigServer::port() const { return impl_->port; }
void ConfigServer::run() {
    bool early;
    {
        std::lock_guard lock(impl_->run_mutex);
        impl_->entered = true;
        early = impl_->stop_requested;
    }
    // A stop asked for before run() still has to close the listening socket, and only a running
    // httplib server closes it.
    std::thread early_stop;
    if (early) early_stop = std::thread([this] { impl_->stop_when_running(); });
    impl_->server.listen_after_bind();
    impl_->exited = true;
    if (early_stop.joinable()) early_stop.join();
}

void ConfigServer::stop() {
    if (!impl_) return;
    {
        std::lock_guard lock(impl_->run_mutex);
        impl_->stop_requested = true;
        if (!impl_->entered) return;
    }
    impl_->stop_when_running();
}

std::unique_ptr<ConfigServer> ConfigServer::create(const ConfigServerOptions& options, std::string& error) {
    if (options.password.empty()) {
        error = "the service needs a password";
        return nullptr;
    }
    auto sheet = load_spreadsheet(options.sheet_dir, error);
    if (!sheet) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    if (impl->options.ssid.empty())
        impl->options.ssid = fs::path(options.sheet_dir).lexically_normal().filename().string();
    if (impl->options.ssid.empty())
        impl->options.ssid = fs::path(options.sheet_dir).lexically_normal().parent_path().filename().string();
    impl->sheet = std::move(*sheet);
    httplib::Server& s = impl->server;
    const size_t threads = options.max_connections ? options.max_connections : 1;
    s.new_task_queue = [threads] { return new BoundedPool(threads); };
    const time_t sec = options.timeout_ms / 1000;
    const time_t usec = (options.timeout_ms % 1000) * 1000;
    s.set_read_timeout(sec, usec);
    s.set_write_timeout(sec, usec);
    // An idle kept-alive connection holds a worker; a second is plenty between a client's requests.
    s.set_keep_alive_timeout(1);
    s.set_keep_alive_max_count(100);
    // Every request is a GET with its values in the query; a body is never needed.
    s.set_payload_max_length(4096);
    // Answers are small: without this, Nagle and delayed ACKs add ~40 ms to each kept-alive request.
    s.set_tcp_nodelay(true);
    Impl* raw = impl.get();
    s.Get(R"(/images/([A-Za-z0-9_-]{1,64}\.png))",
          [raw](const httplib::Request& req, httplib::Response& res) { raw->image(req, res); });
    s.Get(".*", [raw](const httplib::Request& req, httplib::Response& res) { raw->handle(req, res); });
    int port = options.port == 0 ? s.bind_to_any_port(options.host)
                                 : (s.bind_to_port(options.host, options.port) ? options.port : -1);
    if (port < 0) {
        error = "cannot listen on " + options.host + ":" + std::to_string(options.port);
        return nullptr;
    }
    impl->port = port;
    return std::unique_ptr<ConfigServer>(new ConfigServer(std::move(impl)));
}

namespace {

int fail(const std::string& msg) {
    std::cerr << "gigastomp config-server: " << msg << "\n";
    return 1;
}

// The password's sources in order: --password-file, the environment, the data dir's file.
bool read_password(const std::string& file_arg, const std::string& data_dir, std::string& out, std::string& error) {
    std::string file = file_arg;
    if (file.empty()) {
        if (const char* env = std::getenv("GIGASTOMP_CONFIG_PASSWORD"); env && *env) {
            out = env;
            return true;
        }
        file = (fs::path(data_dir) / "config-password").string();
    }
    // A FIFO in its place would hold the service at its start.
    if (!engine::check_regular_file(file, error, engine::IfMissing::Allow)) return false;
    auto text = engine::read_regular_file(file, error, 4096);
    if (!text) {
        if (std::error_code ec; !fs::exists(file, ec))
            error = "no password: give --password-file FILE, set GIGASTOMP_CONFIG_PASSWORD or write it to " + file;
        return false;
    }
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && (st.st_mode & 077))
        std::cerr << "gigastomp config-server: warning: " << file << " can be read by other users (chmod 600 it)\n";
    out = std::move(*text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    if (out.empty()) {
        error = file + " holds no password";
        return false;
    }
    return true;
}

}  // namespace

int serve_until_signalled(ConfigServerOptions opts, const std::string& password_file, const std::string& data_dir) {
    std::string error;
    if (!read_password(password_file, data_dir, opts.password, error)) return fail(error);

    // Blocked before the server's threads exist, so every thread inherits the mask and only the
    // waiting thread below ever sees the signals.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    engine::log_to_stderr(true);
    auto server = ConfigServer::create(opts, error);
    if (!server) return fail(error);
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        int sig = 0;
        sigwait(&signals, &sig);
        if (!done) log::info("config-server: ", sig == SIGINT ? "SIGINT" : "SIGTERM", ": stopping");
        server->stop();
    });
    std::cout << "config-server: listening on " << http_address(opts.host, server->port()) << "/" << std::endl;
    server->run();
    done = true;
    // Wakes the waiter when the server ended on its own.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    log::info("config-server: stopped");
    return 0;
}

}  // namespace gs::config_server
