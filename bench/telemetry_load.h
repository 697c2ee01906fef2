// The telemetry load of the server benchmarks: real install-step records
// posted by 16 keep-alive clients as fast as the servers answer, spread
// over one or more servers as a load balancer would.
#pragma once

#include <httplib.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "report/install_report.h"
#include "report/reply_envelope.h"
#include "report/serialize.h"

namespace zeph::bench {

inline constexpr int kConnections = 16;

inline std::string InstallStepRecord() {
    KPublicBlock header;
    header.FillPublicBlock(u"222", u"716", u"1", u"00112233445566778899AABBCCDDEEFF");
    KInstallSerialize block;
    block.SetTableNumber(7988);  // an install step, the most frequent record
    block.WriteI32(1);
    block.WriteI32(3);
    block.WriteI32(31);
    block.WriteI32(0);
    block.WriteText(u"{\"360safe\":0,\"zeph\":0,\"vkrt\":0,\"huorong\":0}");
    block.WriteI32(20);
    block.WriteText(u"3F2504E04F8911D39A0C0305E82C3301");
    block.WriteU8(0);
    for (int i = 0; i < 4; ++i) {
        block.WriteText(u"");
    }
    block.WriteU16(0);
    block.WriteU8(0);
    block.WriteU8(0);
    block.WriteU16(0);
    block.WriteText(u"下载安装包开始");
    block.FinishBlock();
    const auto bytes = BuildRecordBytes(header, block);
    if (!bytes) {
        throw std::runtime_error("record too large");
    }
    return std::string(bytes->begin(), bytes->end());
}

// Posts `total` records over kConnections keep-alive connections, client c
// to ports[c % ports.size()]; returns the seconds it took. A reply that is
// not an accepting envelope counts in `refused`.
inline double PostRecords(const std::vector<int>& ports, const std::string& record, int total,
                          std::atomic<int>& refused) {
    std::atomic<int> next{0};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> clients;
    for (int c = 0; c < kConnections; ++c) {
        clients.emplace_back([&, port = ports[static_cast<size_t>(c) % ports.size()]] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            while (next.fetch_add(1) < total) {
                auto res = client.Post("/c/", record, "application/x-www-form-urlencoded");
                if (!res || res->status != 200 || !ReadReplyEnvelope(res->body, 936).accepted) {
                    refused.fetch_add(1);
                }
            }
        });
    }
    for (auto& t : clients) {
        t.join();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct TempFolder {
    std::filesystem::path path;
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zeph-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
};

}  // namespace zeph::bench
