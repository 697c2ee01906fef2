// The install funnel of each channel, from the install-step reports
// (table 7988) of a telemetry store: how many machines reached each stage
// of the install driver, the failure codes of each step, and the condition
// refusals by the check item that failed. A machine is its idex; a machine
// that ran the installer several times counts once per stage.
//
// One thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/analysis/report_source.h"

namespace zeph::analysis {

struct StageCount {
    std::string name;
    int32_t step = 0;  // the step report that marks it
    int32_t machines = 0;
};

struct CodeCount {
    int32_t code = 0;
    int64_t reports = 0;
    int32_t machines = 0;
};

struct StepFailures {
    int32_t step = 0;
    int64_t reports = 0;           // failed reports of the step, all codes
    std::vector<CodeCount> codes;  // most frequent first
};

// Condition refusals that share the step, file and failed item.
struct ConditionRefusal {
    int32_t step = 0;  // 21: the tryno's condition; 31, 51: a file's
    int32_t file = 0;  // 1-based; 0 for the tryno
    int32_t item = 0;  // 0 when the report does not carry it (step 21)
    int32_t code = 0;
    std::string detail;  // the most frequent leaf expression ("~1and~0")
    int64_t reports = 0;
    int32_t machines = 0;
};

struct ChannelFunnel {
    int32_t cid = 0;
    int32_t tid = 0;
    int64_t runs = 0;  // step 0 reports
    int32_t machines = 0;
    int64_t firstSeen = 0;
    int64_t lastSeen = 0;
    std::vector<StageCount> stages;
    std::vector<StepFailures> failures;  // steps with at least one failure, in step order
    std::vector<ConditionRefusal> refusals;
};

struct Funnel {
    std::vector<ChannelFunnel> channels;  // by cid, then tid
    int64_t unreadable = 0;               // step reports whose fields could not be read
};

struct FunnelOptions {
    std::optional<int32_t> cid;
    std::optional<int32_t> tid;
    std::optional<int64_t> since;  // seconds since 1970
    size_t codesPerStep = 5;
};

bool BuildFunnel(IReportSource& source, const FunnelOptions& options, Funnel& funnel,
                 std::string& error);

// "2026-01-31" (UTC midnight), "2026-01-31T08:00:00" (UTC) or seconds since
// 1970; nullopt for anything else.
std::optional<int64_t> ParseSince(const std::string& text);

// The terminal table.
std::string FunnelText(const Funnel& funnel);
// A self-contained HTML page (well-formed XHTML, inline SVG charts, no
// scripts, nothing fetched). `subtitle` names the store and filters.
std::string FunnelHtml(const Funnel& funnel, const std::string& subtitle);

// Shared by both forms: "2026-01-31 08:00" (UTC), and "12.5%" ("-" when
// `whole` is not positive).
std::string FormatUtcMinute(int64_t seconds);
std::string FormatPercent(int32_t part, int32_t whole);

}  // namespace zeph::analysis
