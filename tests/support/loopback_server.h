#pragma once
// An HTTP server on 127.0.0.1 at a free port, for the length of a test. Handlers that stream or
// stall look at `stopping` so that stop() never waits long on them.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace gs::testing {

class LoopbackServer {
public:
    httplib::Server http;
    std::atomic<bool> stopping{false};

    LoopbackServer() = default;
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;
    ~LoopbackServer() { stop(); }

    /// Binds (the socket listens from here on) and serves on a thread; call after the handlers.
    void start() {
        // One request per connection: a kept-alive one would hold stop() for the server's read
        // time-out.
        http.set_keep_alive_max_count(1);
        port_ = http.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { http.listen_after_bind(); });
        // A stop() before the accept loop runs is lost, and the loop would then never end.
        while (!http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void stop() {
        stopping = true;
        if (thread_.joinable()) {
            http.stop();
            thread_.join();
        }
    }
    int port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    /// Sleeps up to `d`, waking early when the server stops.
    void nap(std::chrono::milliseconds d) {
        const auto end = std::chrono::steady_clock::now() + d;
        while (!stopping && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

private:
    int port_ = 0;
    std::thread thread_;
};

}  // namespace gs::testing
