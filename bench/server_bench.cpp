// Telemetry ingestion of the channel server over loopback with keep-alive:
// 16 client connections post real records to /c/ as fast as the server
// answers; every record is decoded, committed to the SQLite store (WAL) and
// logged. The reference in the same run is a bare HTTP server on the same
// library and settings that answers every post with a fixed envelope, so
// the ratio is what decoding, storing and logging cost.
//
// Goal: at least 20,000 records per second on the 2-core build machine, and
// at least 0.8 times the reference.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sys/resource.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "bench/telemetry_load.h"
#include "report/reply_envelope.h"
#include "tools/server/access_log.h"
#include "tools/server/channel_server.h"
#include "tools/server/http_server.h"
#include "tools/server/telemetry_reader.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRecordsPerRound = 20000;

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_TelemetryIngestion(benchmark::State& state) {
    const std::string record = zeph::bench::InstallStepRecord();
    zeph::bench::TempFolder folder;
    fs::create_directories(folder.path / "channel");

    // The reference: the same library and settings, no work per record.
    zeph::server::HttpServer bare;
    bare.new_task_queue = [] { return new httplib::ThreadPool(128); };
    bare.set_tcp_nodelay(true);
    bare.set_keep_alive_max_count(100000);
    const std::string envelope = zeph::MakeReplyEnvelope("[common]\r\nresult=1\r\n");
    bare.Post("/c/", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(envelope, "application/octet-stream");
    });
    const int barePort = bare.bind_to_any_port("127.0.0.1");
    bare.WidenBacklog();
    std::thread bareThread([&] { bare.listen_after_bind(); });

    std::string error;
    auto log = zeph::server::AccessLogFile::Open((folder.path / "access.log").string(), error);
    zeph::server::ServerOptions options;
    options.root = (folder.path / "channel").string();
    options.db = (folder.path / "telemetry.sqlite").string();
    options.accessLog = [&log](const std::string& line) { log->Write(line); };
    zeph::server::ChannelServer server(options);
    if (!log || !server.Start(error)) {
        state.SkipWithError(error.c_str());
        bare.stop();
        bareThread.join();
        return;
    }

    std::atomic<int> refused{0};
    double serverSeconds = 0, bareSeconds = 0;
    int64_t records = 0;
    // CPU time of the whole process (clients included) per record: unlike
    // the rates, it hardly moves with other load on the machine.
    double bareCpu = 0, serverCpu = 0;
    for (auto _ : state) {
        const double before = ProcessCpuSeconds();
        bareSeconds += zeph::bench::PostRecords({barePort}, record, kRecordsPerRound, refused);
        const double between = ProcessCpuSeconds();
        serverSeconds +=
            zeph::bench::PostRecords({server.Port()}, record, kRecordsPerRound, refused);
        serverCpu += ProcessCpuSeconds() - between;
        bareCpu += between - before;
        records += kRecordsPerRound;
    }
    server.Stop();
    bare.stop();
    bareThread.join();
    log.reset();
    if (refused.load() != 0) {
        state.SkipWithError("some records were not accepted");
        return;
    }
    // Answered is not enough: every record must be in the store.
    int64_t stored = 0;
    auto reader = zeph::server::TelemetryReader::Open(options.db, error);
    if (!reader ||
        !reader->ForEachReport(
            {},
            [&stored](const zeph::server::StoredReport&) {
                ++stored;
                return true;
            },
            error) ||
        stored != records) {
        state.SkipWithError(("the store holds " + std::to_string(stored) + " of " +
                             std::to_string(records) + " records " + error)
                                .c_str());
        return;
    }
    const double rate = static_cast<double>(records) / serverSeconds;
    const double reference = static_cast<double>(records) / bareSeconds;
    state.counters["records_per_s"] = rate;
    state.counters["reference_per_s"] = reference;
    state.counters["ratio"] = rate / reference;
    state.counters["goal_met"] = rate >= 20000 && rate >= 0.8 * reference ? 1 : 0;
    state.counters["record_bytes"] = static_cast<double>(record.size());
    state.counters["cpu_us_per_record"] = serverCpu / static_cast<double>(records) * 1e6;
    state.counters["reference_cpu_us"] = bareCpu / static_cast<double>(records) * 1e6;
}

BENCHMARK(BM_TelemetryIngestion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
