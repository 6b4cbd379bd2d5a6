// The configuration service on loopback: one request's round trip over a kept-alive connection.
// Target: 1,000 requests a second (1 ms mean) with the p99 under 5 ms.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "tools/config_server/config_server.h"

namespace fs = std::filesystem;

static void BM_ConfigServerGetData(benchmark::State& state) {
    // The process id keeps concurrent runs apart; the sheet sits one level below, so removing the
    // parent clears everything.
    fs::path dir = fs::temp_directory_path() / ("cfgsrv-bench-" + std::to_string(::getpid())) / "bench";
    fs::create_directories(dir);
    {
        // This scope closes the stream, flushing the sheet to disk before the server is created.
        std::ofstream f(dir / "Config.csv");
        f << "bundleIdentifier,MoreGamesLink,moreGamesImageLink,Version\n";
        // The second field holds a comma, so it is quoted to stay one column.
        for (int i = 0; i < 20; ++i)
            f << "org.example.g" << i << ",\"https://a/" << i << ",https://b\",\"https://i/" << i << "\",1." << i
              << "\n";
    }
    std::string error;
    auto server = gs::config_server::ConfigServer::create({.sheet_dir = dir.string(), .password = "pw"}, error);
    if (!server) {
        state.SkipWithError(error.c_str());
        return;
    }
    // Serving occupies its own thread while this one plays the client.
    std::thread t([&] { server->run(); });
    httplib::Client c("127.0.0.1", server->port());
    c.set_keep_alive(true);
    c.set_tcp_nodelay(true);
    std::vector<double> ms;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        auto res = c.Get("/?ssid=bench&sheet=Config&pass=pw&action=GetData");
        auto t1 = std::chrono::steady_clock::now();
        if (!res || res->status != 200) {
            state.SkipWithError("request failed");
            // Leaves the loop rather than the function: destroying a thread still joinable would
            // terminate the process.
            break;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    server->stop();
    t.join();
    fs::remove_all(dir.parent_path());
    if (!ms.empty()) {
        std::sort(ms.begin(), ms.end());
        // With 1,000 samples this is index 990, the 991st smallest.
        double p99 = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
        state.counters["p99_ms"] = p99;
        state.counters["p99_under_5ms"] = p99 < 5 ? 1 : 0;
        // The rate divides the request count by elapsed time, wall time here because of
        // UseRealTime.
        state.counters["requests_per_s"] =
            benchmark::Counter(static_cast<double>(ms.size()), benchmark::Counter::kIsRate);
    }
}
// CPU time would miss most of a round trip, which this thread spends waiting on the socket.
BENCHMARK(BM_ConfigServerGetData)->UseRealTime()->MinTime(1.0);
