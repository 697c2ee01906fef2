// zephctl funnel over a store written by real installer runs: machines with
// different profiles against one channel server, some refused by the
// tryno's condition, one refused a package by a file condition, one whose
// downloads fail, one that ran twice, and one of a channel without a
// configuration.
#include "tools/analysis/funnel.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/tools/rehearsal.h"
#include "tools/analysis/report_source.h"

namespace zeph::test {
namespace {

namespace fs = std::filesystem;
using analysis::ChannelFunnel;
using analysis::CodeCount;
using analysis::ConditionRefusal;
using analysis::StepFailures;

const CodeCount* FindCode(const ChannelFunnel& channel, int32_t step, int32_t code) {
    for (const StepFailures& failures : channel.failures) {
        if (failures.step != step) {
            continue;
        }
        for (const CodeCount& count : failures.codes) {
            if (count.code == code) {
                return &count;
            }
        }
    }
    return nullptr;
}

class FunnelOfInstallerRuns : public ::testing::Test {
  protected:
    FunnelOfInstallerRuns()
        // The first two package requests fail: those of the first machine.
        : rehearsal({.faults = "/sem/installer/*.exe method=GET times=2 status=404\n",
                     .document = "tools/channel-716.xml"}) {}

    void SetUp() override {
        ASSERT_TRUE(rehearsal.Started());
        const std::string channel = "-cid:222 -tid:716 -kid:1";
        rehearsal.Install(rehearsal.Machine("downloads-fail", "--preset server2019-x64"), channel);
        const fs::path twice = rehearsal.Machine("twice", "--preset win10-x64");
        rehearsal.Install(twice, channel);
        rehearsal.Install(twice, channel);
        rehearsal.Install(rehearsal.Machine("suite", "--preset win7-x86 --with suite"), channel);
        rehearsal.Install(rehearsal.Machine("huorong", "--preset win11-x64 --with huorong"),
                          channel);
        rehearsal.Install(rehearsal.Machine("no-config", "--preset win10-x64"),
                          "-cid:222 -tid:999 -kid:1");
    }

    Rehearsal rehearsal;
};

TEST_F(FunnelOfInstallerRuns, CountsMachinesStagesFailuresAndRefusals) {
    std::string error;
    auto source = analysis::OpenSqliteReportSource(rehearsal.Store().string(), error);
    ASSERT_NE(source, nullptr) << error;
    analysis::Funnel funnel;
    ASSERT_TRUE(analysis::BuildFunnel(*source, {}, funnel, error)) << error;
    EXPECT_EQ(funnel.unreadable, 0);
    ASSERT_EQ(funnel.channels.size(), 2u);

    const ChannelFunnel& main = funnel.channels[0];
    EXPECT_EQ(main.tid, 716);
    EXPECT_EQ(main.runs, 5);
    EXPECT_EQ(main.machines, 4);
    std::vector<int32_t> reached;
    for (const auto& stage : main.stages) {
        reached.push_back(stage.machines);
    }
    // started, configuration loaded, install allowed, downloaded, verified, started
    EXPECT_EQ(reached, (std::vector<int32_t>{4, 4, 3, 2, 2, 2}));

    // The suite's machine: refused by the tryno's condition.
    const CodeCount* refused = FindCode(main, 21, 200);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->reports, 1);
    EXPECT_EQ(refused->machines, 1);
    // Both packages of the first machine: the request failed (404).
    const CodeCount* failed = FindCode(main, 31, 250);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->reports, 2);
    EXPECT_EQ(failed->machines, 1);
    // Huorong's machine: the guard package refused by item 2 when it was to
    // be downloaded and again when it was to be started; its digest check
    // then finds no file.
    EXPECT_NE(FindCode(main, 31, 200), nullptr);
    EXPECT_NE(FindCode(main, 41, 251), nullptr);
    EXPECT_NE(FindCode(main, 51, 200), nullptr);

    ASSERT_EQ(main.refusals.size(), 3u);
    for (const ConditionRefusal& refusal : main.refusals) {
        SCOPED_TRACE(refusal.step);
        EXPECT_EQ(refusal.code, 200);
        EXPECT_EQ(refusal.machines, 1);
        if (refusal.step == 21) {
            EXPECT_EQ(refusal.file, 0);
            EXPECT_EQ(refusal.item, 0);  // the installer does not report it
        } else {
            EXPECT_EQ(refusal.file, 2);
            EXPECT_EQ(refusal.item, 2);
            EXPECT_EQ(refusal.detail, "~1");
        }
    }

    const ChannelFunnel& missing = funnel.channels[1];
    EXPECT_EQ(missing.tid, 999);
    EXPECT_EQ(missing.stages[0].machines, 1);
    EXPECT_EQ(missing.stages[1].machines, 0);
    const CodeCount* noConfig = FindCode(missing, 11, 50);
    ASSERT_NE(noConfig, nullptr);
    EXPECT_EQ(noConfig->machines, 1);

    // The command prints the same, and its filters pick channels and time.
    const ToolRun all = rehearsal.Zephctl("funnel --db " + Quote(rehearsal.Store().string()));
    ASSERT_EQ(all.exitCode, 0) << all.err;
    for (const char* line : {"channel 222/716: 4 machines, 5 runs, ",
                             "install allowed          21         3        75.0%       75.0%",
                             "packages started         51         2       100.0%       50.0%",
                             " 250  2 reports, 1 machine", "channel 222/999: 1 machine, 1 run",
                             "file 2 (step 31)  2     ~1            200          1        1"}) {
        EXPECT_NE(all.out.find(line), std::string::npos) << line << "\n" << all.out;
    }
    const ToolRun one = rehearsal.Zephctl("funnel --db " + Quote(rehearsal.Store().string()) +
                                          " --cid 222 --tid 999");
    ASSERT_EQ(one.exitCode, 0) << one.err;
    EXPECT_EQ(one.out.find("222/716"), std::string::npos) << one.out;
    EXPECT_NE(one.out.find("channel 222/999"), std::string::npos) << one.out;
    const ToolRun later = rehearsal.Zephctl("funnel --db " + Quote(rehearsal.Store().string()) +
                                            " --since 2999-01-01");
    ASSERT_EQ(later.exitCode, 0) << later.err;
    EXPECT_EQ(later.out, "no install-step reports match\n");
}

}  // namespace
}  // namespace zeph::test
