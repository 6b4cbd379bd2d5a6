// What a frame costs the game thread while fetches are in flight: the web step (the pacing check
// and taking what finished) and a done() per request. The worker is kept busy meanwhile by a
// server that sends a byte every millisecond, so the step runs against a live transfer.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bench_checks.h"
#include "bench_engine.h"
#include "device/web/curl_web.h"
#include "engine/engine.h"
#include "game/services/DataConnector.h"
#include "platform/scene.h"
#include "platform/web.h"

namespace {

class DripServer {
public:
    DripServer() {
        http_.set_keep_alive_max_count(1);
        http_.Get("/drip", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& sink) {
                while (!stopping_ && sink.write("x", 1)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return false;
            });
        });
        port_ = http_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { http_.listen_after_bind(); });
        while (!http_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~DripServer() {
        stopping_ = true;
        http_.stop();
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/drip"; }

private:
    httplib::Server http_;
    std::atomic<bool> stopping_{false};
    int port_ = 0;
    std::thread thread_;
};

void BM_Web_FrameStep_InFlight(benchmark::State& state) {
    DripServer server;
    gs::engine::Engine engine(bench_engine::quiet_options());
    gs::web::Options opts;
    opts.total_timeout = 600;
    std::vector<gs::web::Request> requests;
    for (int i = 0; i < state.range(0); ++i) requests.push_back(gs::web::get(server.url(), opts));
    auto& web = static_cast<gs::engine::CurlWebService&>(engine.get<gs::engine::WebService>());
    const auto ready_by = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (web.running_transfers() != static_cast<int>(requests.size()) && std::chrono::steady_clock::now() < ready_by)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The frame's pacing is left out: what is measured is the step's own work.
    int done = 0;
    for (auto _ : state) {
        web.poll();
        for (const gs::web::Request& r : requests) done += r.done();
    }
    benchmark::DoNotOptimize(done);
    if (done != 0 || web.in_flight() != requests.size()) state.SkipWithError("a request ended during the run");
    if (web.running_transfers() != static_cast<int>(requests.size())) state.SkipWithError("transfers not running");
}
BENCHMARK(BM_Web_FrameStep_InFlight)->ArgName("requests")->Arg(1)->Arg(8);

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A whole frame of the game thread while the remote-configuration fetch waits on a live transfer:
// the connector's routine resumes and polls, the web step runs. The engine holds a frame to real
// time while a request is in flight, so the frame sleeps; what is timed is the game thread's CPU
// time, which that sleep does not count.
void BM_Web_Frame_ConnectorFetching(benchmark::State& state) {
    DripServer server;
    auto o = bench_engine::quiet_options();
    o.fps = 1000;  // the shortest sleeps between frames
    gs::engine::Engine engine(o);
    gs::GameObject* obj = gs::scene::create("MoreGame");
    auto* c = obj->add_component<gs::DataConnector>();
    c->webServiceUrl = server.url();
    c->password = "bench";
    c->maxWaitTime = 1e6f;
    c->Connect();
    auto& web = static_cast<gs::engine::CurlWebService&>(engine.get<gs::engine::WebService>());
    const auto ready_by = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (web.running_transfers() != 1 && std::chrono::steady_clock::now() < ready_by)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (auto _ : state) {
        const double start = thread_cpu_seconds();
        engine.run_frame();
        state.SetIterationTime(thread_cpu_seconds() - start);
    }
    if (c->currentStatus != "Stablishing Connection... " || web.running_transfers() != 1)
        state.SkipWithError("the fetch ended during the run");
}
BENCHMARK(BM_Web_Frame_ConnectorFetching)->UseManualTime()->Iterations(3000);

// The same frame with nothing in flight, so nothing paced: what the fetch adds is the difference,
// most of it the kernel's sleep and wake of the pacing rather than the connector's poll.
void BM_Web_Frame_Idle(benchmark::State& state) {
    auto o = bench_engine::quiet_options();
    o.fps = 1000;
    gs::engine::Engine engine(o);
    gs::scene::create("MoreGame")->add_component<gs::DataConnector>();
    for (auto _ : state) {
        const double start = thread_cpu_seconds();
        engine.run_frame();
        state.SetIterationTime(thread_cpu_seconds() - start);
    }
}
BENCHMARK(BM_Web_Frame_Idle)->UseManualTime()->Iterations(3000);

}  // namespace

int main(int argc, char** argv) {
    return bench_checks::run_with_checks(
        argc, argv,
        {
            {"game thread per frame, one fetch in flight", "BM_Web_FrameStep_InFlight/requests:1", nullptr, 1, 1e6,
             "us", 20.0, false},
            {"game thread per frame, eight fetches in flight", "BM_Web_FrameStep_InFlight/requests:8", nullptr, 1, 1e6,
             "us", 20.0, false},
            {"game thread per whole frame, the configuration fetch in flight", "BM_Web_Frame_ConnectorFetching",
             nullptr, 1, 1e6, "us", 20.0, false},
            {"game thread per whole frame, nothing in flight", "BM_Web_Frame_Idle", nullptr, 1, 1e6, "us", 0, false},
        });
}
