// The funnel as one self-contained page: inline CSS and SVG, no scripts and
// nothing fetched, so it opens from a mail attachment or a file share. The
// markup is well-formed XML, which keeps it easy to check.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sstream>

#include "tools/analysis/funnel.h"
#include "tools/analysis/result_meanings.h"

namespace zeph::analysis {
namespace {

// Chart geometry in SVG user units: a 190-wide label column, then a 430-wide bar area, with the
// value text starting at 630 in the rest of the 720 width. Rows are 30 tall and bars 22, which
// leaves an 8-unit gap between bars.
constexpr int kChartWidth = 720;
constexpr int kLabelWidth = 190;
constexpr int kBarArea = 430;
constexpr int kRowHeight = 30;
constexpr int kBarHeight = 22;

// Replaces the five characters XML treats specially with entities, so stage names, details,
// meanings and the subtitle taken from data cannot break the well-formed markup; every other byte,
// multi-byte UTF-8 included, is copied as it is.
std::string Escape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Scales value into the 430-unit bar area in proportion to max with integer division: 37 of 100
// gives 430*37/100 = 159. Any positive value gets at least 2 units, so 1 of 1000, which scales to
// 0, still shows a sliver; a value of zero or less, or a max of zero or less, gives no bar.
int BarWidth(int64_t value, int64_t max) {
    if (max <= 0 || value <= 0) {
        return 0;
    }
    return std::max(2, static_cast<int>(kBarArea * value / max));
}

// Inline stylesheet written into the page head, so the page needs no other file; the svg text
// rules style the chart labels and the muted value numbers.
const char kStyle[] = R"(
body { font-family: "DejaVu Sans", "Noto Sans", Arial, sans-serif; margin: 24px 32px; color: #1d2733; background: #fff; }
h1 { font-size: 22px; margin: 0 0 4px 0; }
h2 { font-size: 18px; margin: 28px 0 4px 0; border-bottom: 1px solid #d5dbe3; padding-bottom: 4px; }
h3 { font-size: 14px; margin: 18px 0 6px 0; color: #3d4b5c; }
p.subtitle, p.summary { margin: 0 0 8px 0; color: #5a6878; font-size: 13px; }
table { border-collapse: collapse; font-size: 13px; margin: 4px 0 8px 0; }
th, td { padding: 3px 10px; text-align: left; border-bottom: 1px solid #eef1f5; }
th { color: #5a6878; font-weight: normal; }
td.number { text-align: right; font-variant-numeric: tabular-nums; }
svg text { font-family: "DejaVu Sans", Arial, sans-serif; font-size: 12px; fill: #1d2733; }
svg text.value { fill: #5a6878; }
)";

// Draws one bar per stage, each scaled against the first stage's machine count, so the first bar
// always spans the whole bar area and the later ones shrink with their share.
void FunnelChart(std::ostringstream& out, const ChannelFunnel& channel) {
    // Five stages give 5*30+6 = 156 units; the last bar starts at 4*30+3 = 123 and ends at 145,
    // inside the height.
    const int height = static_cast<int>(channel.stages.size()) * kRowHeight + 6;
    // The first stage is the base for every bar and percentage; with no stages nothing is drawn
    // and the base is 0.
    const int32_t started = channel.stages.empty() ? 0 : channel.stages.front().machines;
    out << "<svg class=\"funnel-chart\" xmlns=\"http://www.w3.org/2000/svg\" width=\""
        << kChartWidth << "\" height=\"" << height << "\" viewBox=\"0 0 " << kChartWidth << " "
        << height << "\" role=\"img\"><title>Machines reaching each stage</title>\n";
    for (size_t i = 0; i < channel.stages.size(); ++i) {
        const StageCount& stage = channel.stages[i];
        const int y = static_cast<int>(i) * kRowHeight + 3;
        // A full-width bar starts at 190 and a 215-wide one at 190+107 = 297, so all bars share
        // one centre.
        const int width = BarWidth(stage.machines, started);
        // Centred bars narrow like a funnel.
        const int x = kLabelWidth + (kBarArea - width) / 2;
        // The label baseline sits 15 below the row top, beside the bar; the first row's percentage
        // is its count against itself.
        out << "<text x=\"0\" y=\"" << y + 15 << "\">" << Escape(stage.name) << "</text>"
            << "<rect class=\"stage-bar\" data-step=\"" << stage.step << "\" x=\"" << x << "\" y=\""
            << y << "\" width=\"" << width << "\" height=\"" << kBarHeight
            << "\" rx=\"3\" fill=\"#3b6fb6\"/>"
            << "<text class=\"value\" x=\"" << kLabelWidth + kBarArea + 10 << "\" y=\"" << y + 15
            << "\">" << stage.machines << " (" << FormatPercent(stage.machines, started)
            << ")</text>\n";
    }
    out << "</svg>\n";
}

// Draws one bar per step and code across all steps, each scaled against the largest report count
// in the whole channel rather than per step, so bars from different steps compare directly.
void FailureChart(std::ostringstream& out, const ChannelFunnel& channel) {
    // This first pass gives both the scaling maximum and the row count, and the svg height must be
    // known before any row is written.
    int64_t max = 0;
    size_t rows = 0;
    for (const StepFailures& step : channel.failures) {
        for (const CodeCount& code : step.codes) {
            max = std::max(max, code.reports);
            ++rows;
        }
    }
    const int height = static_cast<int>(rows) * kRowHeight + 6;
    out << "<svg class=\"failure-chart\" xmlns=\"http://www.w3.org/2000/svg\" width=\""
        << kChartWidth << "\" height=\"" << height << "\" viewBox=\"0 0 " << kChartWidth << " "
        << height << "\" role=\"img\"><title>Failure reports by step and code</title>\n";
    int row = 0;
    for (const StepFailures& step : channel.failures) {
        for (const CodeCount& code : step.codes) {
            // row keeps counting across steps, so one step's rows follow the previous step's
            // without a gap.
            const int y = row++ * kRowHeight + 3;
            // Failure bars start at the label column's edge instead of being centred, and the
            // count is placed 8 units past the bar's own end, so it follows the bar's length.
            out << "<text x=\"0\" y=\"" << y + 15 << "\">step " << step.step << ", code "
                << code.code << "</text>"
                << "<rect class=\"failure-bar\" x=\"" << kLabelWidth << "\" y=\"" << y
                << "\" width=\"" << BarWidth(code.reports, max) << "\" height=\"" << kBarHeight
                << "\" rx=\"3\" fill=\"#c0504d\"/>"
                << "<text class=\"value\" x=\"" << kLabelWidth + BarWidth(code.reports, max) + 8
                << "\" y=\"" << y + 15 << "\">" << code.reports << "</text>\n";
        }
    }
    out << "</svg>\n";
}

// Writes one channel's section: heading, summary, funnel chart and stage table, then the failure
// and refusal parts only when they have rows.
void Channel(std::ostringstream& out, const ChannelFunnel& channel) {
    // The id joins cid and tid, e.g. channel-3-7, and the same numbers go into data attributes.
    out << "<section class=\"channel\" id=\"channel-" << channel.cid << "-" << channel.tid
        << "\" data-cid=\"" << channel.cid << "\" data-tid=\"" << channel.tid << "\">\n";
    out << "<h2>Channel " << channel.cid << "/" << channel.tid << "</h2>\n";
    out << "<p class=\"summary\">" << channel.machines << " machines, " << channel.runs << " runs, "
        << FormatUtcMinute(channel.firstSeen) << " to " << FormatUtcMinute(channel.lastSeen)
        << " UTC</p>\n";
    FunnelChart(out, channel);
    const int32_t started = channel.stages.empty() ? 0 : channel.stages.front().machines;
    out << "<table class=\"stages\"><tr><th>stage</th><th>step</th><th>machines</th><th>of "
           "previous</th><th>of started</th></tr>\n";
    // The first row leaves both percentage cells empty; later rows give the share of the row above
    // and of the first stage, e.g. 80 after 100 after 200 is taken of 100 and of 200.
    for (size_t i = 0; i < channel.stages.size(); ++i) {
        const StageCount& stage = channel.stages[i];
        out << "<tr data-step=\"" << stage.step << "\"><td>" << Escape(stage.name)
            << "</td><td class=\"number\">" << stage.step << "</td><td class=\"number machines\">"
            << stage.machines << "</td><td class=\"number\">"
            << (i > 0 ? FormatPercent(stage.machines, channel.stages[i - 1].machines) : "")
            << "</td><td class=\"number\">" << (i > 0 ? FormatPercent(stage.machines, started) : "")
            << "</td></tr>\n";
    }
    out << "</table>\n";
    if (!channel.failures.empty()) {
        out << "<h3>Failures by step, most frequent codes first</h3>\n";
        FailureChart(out, channel);
        out << "<table class=\"failures\"><tr><th>step</th><th>code</th><th>reports</th>"
               "<th>machines</th><th>meaning</th></tr>\n";
        for (const StepFailures& step : channel.failures) {
            for (const CodeCount& code : step.codes) {
                out << "<tr data-step=\"" << step.step << "\" data-code=\"" << code.code
                    << "\"><td>" << step.step << " " << Escape(StepName(step.step))
                    << "</td><td class=\"number\">" << code.code
                    << "</td><td class=\"number reports\">" << code.reports
                    << "</td><td class=\"number machines\">" << code.machines << "</td><td>"
                    << Escape(ResultMeaning(code.code)) << "</td></tr>\n";
            }
        }
        out << "</table>\n";
    }
    if (!channel.refusals.empty()) {
        out << "<h3>Condition refusals by failed item</h3>\n";
        out << "<table class=\"refusals\"><tr><th>where</th><th>item</th><th>detail</th>"
               "<th>code</th><th>machines</th><th>reports</th></tr>\n";
        for (const ConditionRefusal& refusal : channel.refusals) {
            // File 0 marks the tryno's own condition; any other value names the package file, e.g.
            // file 12 at step 31 reads "file 12 (step 31)".
            const std::string where = refusal.file == 0
                                          ? "tryno (step " + std::to_string(refusal.step) + ")"
                                          : "file " + std::to_string(refusal.file) + " (step " +
                                                std::to_string(refusal.step) + ")";
            // An item of 0 and an empty detail show as "-" in the cells, while the data attributes
            // keep the raw values.
            out << "<tr data-step=\"" << refusal.step << "\" data-file=\"" << refusal.file
                << "\" data-item=\"" << refusal.item << "\" data-code=\"" << refusal.code
                << "\"><td>" << Escape(where) << "</td><td class=\"number\">"
                << (refusal.item != 0 ? std::to_string(refusal.item) : "-") << "</td><td>"
                << Escape(refusal.detail.empty() ? "-" : refusal.detail)
                << "</td><td class=\"number\">" << refusal.code
                << "</td><td class=\"number machines\">" << refusal.machines
                << "</td><td class=\"number reports\">" << refusal.reports << "</td></tr>\n";
        }
        out << "</table>\n";
        // Checked after the table so the note about tryno refusals appears once, however many such
        // rows there are.
        const bool trynoRefused =
            std::any_of(channel.refusals.begin(), channel.refusals.end(),
                        [](const ConditionRefusal& refusal) { return refusal.file == 0; });
        if (trynoRefused) {
            out << "<p class=\"summary\">The installer does not report which item refused a "
                   "tryno; <code>zephctl check</code> on such a machine names it.</p>\n";
        }
    }
    out << "</section>\n";
}

}  // namespace

// Builds the whole XHTML document as one string: head with the inline style, the escaped subtitle,
// one section per channel in the funnel's order, then the unreadable count.
std::string FunnelHtml(const Funnel& funnel, const std::string& subtitle) {
    std::ostringstream out;
    out << "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\">\n"
        << "<head><meta charset=\"utf-8\"/><title>Install funnel</title><style>" << kStyle
        << "</style></head>\n<body>\n<h1>Install funnel</h1>\n<p class=\"subtitle\">"
        << Escape(subtitle) << "</p>\n";
    // With no channels the page is still complete and only says that nothing matched.
    if (funnel.channels.empty()) {
        out << "<p class=\"summary\">No install-step reports match.</p>\n";
    }
    for (const ChannelFunnel& channel : funnel.channels) {
        Channel(out, channel);
    }
    // The unreadable note appears only for a positive count, after all channels.
    if (funnel.unreadable > 0) {
        out << "<p class=\"summary\">" << funnel.unreadable
            << " install-step reports could not be read and were left out.</p>\n";
    }
    out << "</body>\n</html>\n";
    return out.str();
}

}  // namespace zeph::analysis
