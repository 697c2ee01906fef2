// A channel rehearsed as an operator does it: `zephctl serve` over a copy of
// the sample channel on 127.0.0.1 with its telemetry in SQLite, machine
// profiles made with `zephctl prefix init`, and the real installer run on
// each of them with the console front-end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/serve_child.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_run.h"

namespace zeph::test {

// One install-step report as the server stored it.
struct StepRecord {
    int64_t id = 0;
    std::string idex;
    int32_t cid = 0;
    int32_t tid = 0;
    int32_t step = 0;
    int32_t result = 0;
    int32_t file = 0;        // the 1-based file index, 0 when none
    int32_t failedItem = 0;  // condition failures
    std::string detail;
};

class Rehearsal {
  public:
    struct Options {
        std::string faults;  // fault rules of the server, one per line
        // Replaces the channel's configuration of tryno 716 (a file below tests/data).
        std::string document;
    };

    explicit Rehearsal(const Options& options);
    ~Rehearsal();
    Rehearsal(const Rehearsal&) = delete;
    Rehearsal& operator=(const Rehearsal&) = delete;

    bool Started() const { return m_port > 0; }
    const std::filesystem::path& Store() const { return m_db; }
    const std::filesystem::path& Scratch() const { return m_dir.Path(); }
    // The configuration the server signs for 222/716, as plain XML.
    std::filesystem::path Document() const;

    // A machine profile made with "zephctl prefix init --prefix DIR ARGS".
    std::filesystem::path Machine(const std::string& name, const std::string& initArgs);
    // zephsetup on the profile, with the channel switches given; waits for
    // its exit.
    ToolRun Install(const std::filesystem::path& profile, const std::string& switches);
    ToolRun Zephctl(const std::string& arguments);

    // Install-step reports stored after the record `afterId`.
    std::vector<StepRecord> Steps(int64_t afterId = 0) const;

  private:
    TempDir m_dir;
    std::filesystem::path m_channel;
    std::filesystem::path m_db;
    std::filesystem::path m_endpoints;
    std::unique_ptr<ServeChild> m_serve;
    int m_port = 0;
    int m_runs = 0;
};

std::string Zephctl();
std::string Installer();
std::filesystem::path RepoRoot();
// Single quotes for the shell.
std::string Quote(const std::string& text);

}  // namespace zeph::test
