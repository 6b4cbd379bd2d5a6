#include "tools/config_server/config_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <regex>
#include <thread>
#include <unordered_set>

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

// One request as the handlers see it: the transport's own types stay in the transport.
struct Request {
    std::string remote_addr;
    std::string method;
    std::string path;
    std::multimap<std::string, std::string> params;  // decoded, in the order sent, repeats kept
};

struct Reply {
    int status = 200;
    std::string body;
    const char* type = "text/plain";
};

std::string address_text(const sockaddr* a) {
    char text[INET6_ADDRSTRLEN] = "";
    if (!a) return "?";
    if (a->sa_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, text, sizeof text);
    else if (a->sa_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, text, sizeof text);
    return text[0] ? text : "?";
}

// The request path plus its query: what a URI-length limit counts.
constexpr size_t kMaxUriBytes = 8192;
// A GET carries its values in the query; a client that sends a body is answered without it.
constexpr size_t kMaxBodyBytes = 4096;

// What the transport keeps of each open connection. MHD frees its own connection after the
// CLOSED notification, and that notification takes `Connections::mutex`, so a connection in the
// set is never one whose socket was already closed (and its number taken by another).
struct Connection {
    int fd = -1;
    // Set by the connection's own MHD thread, read by the deadline sweep.
    std::atomic<bool> in_head{true};
    std::atomic<int64_t> head_started_ms{0};
    bool cut = false;      // under Connections::mutex
    size_t uri_bytes = 0;  // the MHD thread's own
};

int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

struct ConfigServer::Impl {
    ConfigServerOptions options;
    Spreadsheet sheet;
    std::mutex mutex;      // the worksheets and the cached answers
    std::mutex log_mutex;  // the log is one stream: a line at a time, never with `mutex` held
    std::map<std::string, std::string, std::less<>> answers;
    int listen_fd = -1;  // ours until MHD takes it in run()
    MHD_Daemon* daemon = nullptr;
    int port = 0;
    std::mutex run_mutex;
    std::condition_variable run_cv;
    bool stop_requested = false;

    std::mutex connections_mutex;
    std::unordered_set<Connection*> connections;

    ~Impl() {
        if (listen_fd >= 0) ::close(listen_fd);
    }

    void log_request(const Request& req, const std::string& action, const std::string& sheet_name, int status,
                     const std::string& note) {
        std::lock_guard lock(log_mutex);
        log::info("config-server: ", req.remote_addr, " ", req.method, " action=", printable(action),
                  " sheet=", printable(sheet_name), " -> ", status, note.empty() ? "" : " (" + note + ")");
    }

    std::string base_address() const { return http_address(options.host, port); }

    // GET /images/NAME.png: a picture of the sheet folder's images/, by a plain name only, so no
    // request reaches another file.
    Reply image(const Request& req, const std::string& name) {
        Reply res;
        // Only a regular file: a FIFO would hold an event loop and its connections, a device never end.
        std::string why;
        auto picture =
            engine::read_regular_file((fs::path(options.sheet_dir) / "images" / name).string(), why, size_t{16} << 20);
        if (!picture || picture->empty()) {
            res = {404, "no such picture", "text/plain"};
        } else {
            res = {200, std::move(*picture), "image/png"};
        }
        std::lock_guard lock(log_mutex);
        log::info("config-server: ", req.remote_addr, " GET /images/", printable(name), " -> ", res.status);
        return res;
    }

    // One call: what it asked, and its answer, logged as it is given.
    struct Call {
        Impl& impl;
        const Request& req;
        Reply& res;
        std::string action, ssid, sheet_name, pass, val1, val2;

        void reply(int status, const std::string& body, const std::string& note,
                   const char* type = "application/json") {
            res.status = status;
            res.body = body;
            res.type = type;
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

    Reply handle(const Request& req) {
        Reply res;
        Call c{*this, req, res};
        if (!read_query(c)) return res;
        if (!same_secret(c.pass, options.password)) c.reply(200, kIncorrectPassword, "wrong password");
        else if (c.ssid != options.ssid) c.reply(404, "\"No such spreadsheet.\"", "unknown ssid");
        else if (c.action == "GetData") get_rows(c);
        else append_row(c);
        return res;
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
            {
                std::lock_guard log_lock(log_mutex);
                log::error("config-server: ", why);
            }
            return c.reply(500, "\"Could not store the row.\"", "write failed");
        }
        answers.erase(c.sheet_name);
        lock.unlock();
        c.reply(200, "RCVD OK", "row appended", "text/plain");
    }

    // ---- the transport: GNU libmicrohttpd ----------------------------------------------------

    static Connection* connection_of(MHD_Connection* c) {
        const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        return info ? static_cast<Connection*>(info->socket_context) : nullptr;
    }

    static void on_connection(void* cls, MHD_Connection* c, void** socket_context,
                              MHD_ConnectionNotificationCode code) {
        auto* self = static_cast<Impl*>(cls);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            auto* conn = new Connection;
            const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
            conn->fd = info ? info->connect_fd : -1;
            conn->head_started_ms = now_ms();
            *socket_context = conn;
            std::lock_guard lock(self->connections_mutex);
            self->connections.insert(conn);
        } else if (auto* conn = static_cast<Connection*>(*socket_context)) {
            {
                std::lock_guard lock(self->connections_mutex);
                self->connections.erase(conn);
            }
            delete conn;
            *socket_context = nullptr;
        }
    }

    // Called once a request line is in: its length is all that is kept.
    static void* on_uri(void*, const char* uri, MHD_Connection* c) {
        if (Connection* conn = connection_of(c)) conn->uri_bytes = uri ? std::strlen(uri) : 0;
        return nullptr;
    }

    // An answer given: the connection's next request head starts its own deadline.
    static void on_completed(void*, MHD_Connection* c, void**, MHD_RequestTerminationCode) {
        if (Connection* conn = connection_of(c)) {
            conn->head_started_ms = now_ms();
            conn->in_head = true;
        }
    }

    static MHD_Result add_param(void* cls, MHD_ValueKind, const char* key, size_t key_size, const char* value,
                                size_t value_size) {
        auto* params = static_cast<std::multimap<std::string, std::string>*>(cls);
        params->emplace(std::string(key ? key : "", key ? key_size : 0),
                        std::string(value ? value : "", value ? value_size : 0));
        return MHD_YES;
    }

    static MHD_Result send(MHD_Connection* c, const Reply& r, bool close = false) {
        MHD_Response* response =
            MHD_create_response_from_buffer(r.body.size(), const_cast<char*>(r.body.data()), MHD_RESPMEM_MUST_COPY);
        if (!response) return MHD_NO;
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, r.type);
        if (close) MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
        const MHD_Result queued = MHD_queue_response(c, static_cast<unsigned>(r.status), response);
        MHD_destroy_response(response);
        return queued;
    }

    static MHD_Result on_request(void* cls, MHD_Connection* c, const char* url, const char* method, const char*,
                                 const char*, size_t* upload_size, void** req_cls) {
        auto* self = static_cast<Impl*>(cls);
        // A body is never read: the first call answers, and a later one only sees it arrive.
        if (*req_cls) {
            *upload_size = 0;
            return MHD_YES;
        }
        *req_cls = self;
        Connection* conn = connection_of(c);
        if (conn) conn->in_head = false;
        const ConfigServerOptions& o = self->options;
        const MHD_ConnectionInfo* head = MHD_get_connection_info(c, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
        const int headers = MHD_get_connection_values(c, MHD_HEADER_KIND, nullptr, nullptr);
        if (conn && conn->uri_bytes > kMaxUriBytes) return send(c, {414, "", "text/plain"}, true);
        if ((head && head->header_size > o.max_head_bytes) || headers < 0 ||
            static_cast<size_t>(headers) > o.max_headers)
            return send(c, {431, "", "text/plain"}, true);
        if (const char* length = MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
            length && std::strtoull(length, nullptr, 10) > kMaxBodyBytes)
            return send(c, {413, "", "text/plain"}, true);
        Request req;
        req.method = method;
        req.path = url;
        const MHD_ConnectionInfo* from = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
        req.remote_addr = address_text(from ? from->client_addr : nullptr);
        if (req.method != "GET" && req.method != "HEAD") return send(c, {404, "", "text/plain"});
        MHD_get_connection_values_n(c, MHD_GET_ARGUMENT_KIND, &Impl::add_param, &req.params);
        static const std::regex kPicture(R"(/images/([A-Za-z0-9_-]{1,64}\.png))");
        std::smatch m;
        if (std::regex_match(req.path, m, kPicture)) return send(c, self->image(req, m[1]));
        return send(c, self->handle(req));
    }

    // A request head has a deadline as a whole: a client that sends a header line every few
    // seconds never goes quiet long enough for an idle time-out, and would keep its connection
    // for as long as it likes. Shutting the socket down hands the close to MHD's own loop.
    void cut_slow_heads() {
        const int64_t now = now_ms();
        std::lock_guard lock(connections_mutex);
        for (Connection* conn : connections) {
            if (conn->cut || !conn->in_head || now - conn->head_started_ms < options.head_timeout_ms) continue;
            conn->cut = true;
            ::shutdown(conn->fd, SHUT_RDWR);
        }
    }

    bool start_daemon() {
        const unsigned timeout_s = static_cast<unsigned>(std::max(1, (options.timeout_ms + 999) / 1000));
        const unsigned threads = static_cast<unsigned>(std::max<size_t>(1, options.threads));
        // The pool holds a connection's request head and its answer's headers; what does not fit
        // is answered 431 (414 for the request line) and the connection closed.
        const size_t memory = std::max<size_t>(options.max_head_bytes + 8192, 16384);
        daemon = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ITC, 0, nullptr, nullptr,
                                  &Impl::on_request, this, MHD_OPTION_LISTEN_SOCKET, static_cast<MHD_socket>(listen_fd),
                                  MHD_OPTION_THREAD_POOL_SIZE, threads, MHD_OPTION_CONNECTION_LIMIT,
                                  static_cast<unsigned>(options.max_connections), MHD_OPTION_CONNECTION_TIMEOUT,
                                  timeout_s, MHD_OPTION_CONNECTION_MEMORY_LIMIT, memory, MHD_OPTION_NOTIFY_CONNECTION,
                                  &Impl::on_connection, this, MHD_OPTION_URI_LOG_CALLBACK, &Impl::on_uri, this,
                                  MHD_OPTION_NOTIFY_COMPLETED, &Impl::on_completed, this, MHD_OPTION_END);
        if (!daemon) return false;
        listen_fd = -1;  // MHD's now: it closes it when it stops
        return true;
    }
};

namespace {

// A listening socket on HOST:PORT (port 0: any free one); -1 with `error` when there is none.
int listen_on(const std::string& host, int port, int& bound_port, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
        error = "cannot listen on " + host + ":" + service;
        return -1;
    }
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) continue;
        int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (a->ai_family == AF_INET6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        // A burst of new connections waits in the kernel until a loop accepts it.
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 4096) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0) {
        error = "cannot listen on " + host + ":" + service;
        return -1;
    }
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    bound_port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                   : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    return fd;
}

}  // namespace

ConfigServer::ConfigServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ConfigServer::~ConfigServer() { stop(); }
int ConfigServer::port() const { return impl_->port; }

void ConfigServer::run() {
    Impl& s = *impl_;
    std::unique_lock lock(s.run_mutex);
    // A stop asked for before run() still closes the listening socket.
    if (s.stop_requested || !s.start_daemon()) {
        if (s.listen_fd >= 0) ::close(s.listen_fd);
        s.listen_fd = -1;
        return;
    }
    const auto sweep = std::chrono::milliseconds(std::clamp(s.options.head_timeout_ms / 10, 10, 250));
    while (!s.stop_requested) {
        s.run_cv.wait_for(lock, sweep);
        s.cut_slow_heads();
    }
    MHD_stop_daemon(s.daemon);
    s.daemon = nullptr;
}

void ConfigServer::stop() {
    if (!impl_) return;
    {
        std::lock_guard lock(impl_->run_mutex);
        impl_->stop_requested = true;
    }
    impl_->run_cv.notify_all();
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
    impl->listen_fd = listen_on(options.host, options.port, impl->port, error);
    if (impl->listen_fd < 0) return nullptr;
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

    // Each open connection is a descriptor: a thousand idle clients must not use them all up.
    if (rlimit files{}; ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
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
