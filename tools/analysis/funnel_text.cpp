// The funnel as a terminal table.
#include <cstdio>
#include <ctime>
#include <sstream>

#include "tools/analysis/funnel.h"
#include "tools/analysis/result_meanings.h"

namespace zeph::analysis {
namespace {

// Only 1 stays singular; 0 and every other count get an s, e.g. "0 runs", "1 run", "2 runs".
std::string Plural(int64_t n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// Left-aligns text in a column; text already as wide as the column gets one space appended
// instead, so an overlong name pushes the row right but never runs into the next column.
// Pad("stage", 22) adds 17 spaces.
std::string Pad(const std::string& text, size_t width) {
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

// Right-aligns; text as wide as the column or wider comes back unchanged with no space, so each
// column's width is also its gap from the one before.
std::string PadLeft(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// Wording matches the page's where column: file 0 is the tryno's own condition.
std::string RefusalPlace(const ConditionRefusal& refusal) {
    if (refusal.file == 0) {
        return "tryno (step " + std::to_string(refusal.step) + ")";
    }
    return "file " + std::to_string(refusal.file) + " (step " + std::to_string(refusal.step) + ")";
}

}  // namespace

// Renders each channel in the funnel's order as a block of text, with the unreadable count at the
// very end.
std::string FunnelText(const Funnel& funnel) {
    std::ostringstream out;
    if (funnel.channels.empty()) {
        out << "no install-step reports match\n";
    }
    for (const ChannelFunnel& channel : funnel.channels) {
        // Comparing addresses with the first element puts a blank line between channels but none
        // before the first.
        if (&channel != &funnel.channels.front()) {
            out << "\n";
        }
        out << "channel " << channel.cid << "/" << channel.tid << ": "
            << Plural(channel.machines, "machine") << ", " << Plural(channel.runs, "run") << ", "
            << FormatUtcMinute(channel.firstSeen) << " to " << FormatUtcMinute(channel.lastSeen)
            << " UTC\n\n";
        // These widths are the ones the rows use, so numbers line up under their headings.
        out << Pad("stage", 22) << PadLeft("step", 5) << PadLeft("machines", 10)
            << PadLeft("of previous", 13) << PadLeft("of started", 12) << "\n";
        const int32_t started = channel.stages.empty() ? 0 : channel.stages.front().machines;
        for (size_t i = 0; i < channel.stages.size(); ++i) {
            const StageCount& stage = channel.stages[i];
            out << Pad(stage.name, 22) << PadLeft(std::to_string(stage.step), 5)
                << PadLeft(std::to_string(stage.machines), 10);
            // The first stage row has no percentage columns, since it is the base.
            if (i > 0) {
                out << PadLeft(FormatPercent(stage.machines, channel.stages[i - 1].machines), 13)
                    << PadLeft(FormatPercent(stage.machines, started), 12);
            }
            out << "\n";
        }
        if (!channel.failures.empty()) {
            out << "\nfailures by step, most frequent codes first\n";
            for (const StepFailures& step : channel.failures) {
                // Each step line carries its total reports, with its codes indented beneath; the
                // counts are padded to 24 so every meaning starts in one column.
                out << "  step " << step.step << " " << StepName(step.step) << ": "
                    << Plural(step.reports, "report") << "\n";
                for (const CodeCount& code : step.codes) {
                    out << "    " << PadLeft(std::to_string(code.code), 4) << "  "
                        << Pad(Plural(code.reports, "report") + ", " +
                                   Plural(code.machines, "machine"),
                               24)
                        << ResultMeaning(code.code) << "\n";
                }
            }
        }
        if (!channel.refusals.empty()) {
            out << "\ncondition refusals by failed item\n";
            out << "  " << Pad("where", 18) << Pad("item", 6) << Pad("detail", 14) << Pad("code", 6)
                << PadLeft("machines", 8) << PadLeft("reports", 9) << "\n";
            // Accumulated over the rows so the tryno note prints once, after the table.
            bool trynoRefused = false;
            for (const ConditionRefusal& refusal : channel.refusals) {
                trynoRefused = trynoRefused || refusal.file == 0;
                out << "  " << Pad(RefusalPlace(refusal), 18)
                    << Pad(refusal.item != 0 ? std::to_string(refusal.item) : "-", 6)
                    << Pad(refusal.detail.empty() ? "-" : refusal.detail, 14)
                    << Pad(std::to_string(refusal.code), 6)
                    << PadLeft(std::to_string(refusal.machines), 8)
                    << PadLeft(std::to_string(refusal.reports), 9) << "\n";
            }
            if (trynoRefused) {
                out << "  (the installer does not report which item refused a tryno; "
                       "zephctl check on such a machine names it)\n";
            }
        }
    }
    if (funnel.unreadable > 0) {
        out << "\n"
            << Plural(funnel.unreadable, "install-step report")
            << " could not be read and were left out\n";
    }
    return out.str();
}

}  // namespace zeph::analysis
