// zephctl funnel: where installs stop, per channel, from the telemetry store.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "base/numbers.h"
#include "tools/analysis/funnel.h"
#include "tools/analysis/report_source.h"
#include "tools/command.h"

namespace zephctl {
namespace {

using namespace zeph;

const char kFunnelHelp[] =
    "usage: zephctl funnel --db STORE [--cid N] [--tid N] [--since DATE] [--html OUT]\n"
    "\n"
    "The install funnel of each channel (cid/tid) from the install-step reports\n"
    "of a channel server's telemetry store: how many machines (distinct idex)\n"
    "reached each stage (started, configuration loaded, install allowed,\n"
    "packages downloaded, verified, started), the conversion between stages,\n"
    "the most frequent failure codes of each step with their meanings, and the\n"
    "condition refusals by the check item that failed.\n"
    "\n"
    "  --db STORE     the SQLite file of zephctl serve --db\n"
    "  --cid N        only this company\n"
    "  --tid N        only this tryno\n"
    "  --since DATE   only reports received from DATE on: 2026-01-31 (UTC\n"
    "                 midnight), 2026-01-31T08:00:00 (UTC) or seconds since 1970\n"
    "  --html OUT     also write a self-contained page with charts to OUT\n";

// With at most nine decimal digits, every accepted value is below 1,000,000,000 and fits in
// int32_t, so the cast cannot overflow.
bool ParseId(const std::string& text, std::optional<int32_t>& out) {
    const auto value = ParseDecimal(text, 9);
    if (!value) {
        return false;
    }
    out = static_cast<int32_t>(*value);
    return true;
}

// The text goes to PATH.tmp and is then renamed over PATH, so a reader of PATH never sees a
// half-written page.
bool WriteFileAtomically(const std::string& path, const std::string& text) {
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            return false;
        }
    }
    // The error_code overloads report failures instead of throwing; if the rename fails, the
    // temporary file is removed and false is returned.
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

int RunFunnel(const Args& input) {
    Args args = input;
    std::string db, cid, tid, since, html;
    TakeOption(args, "--db", db);
    // Presence is recorded separately from the value, so an option given with an empty value, such
    // as --cid "", is still parsed and refused instead of being ignored.
    const bool hasCid = TakeOption(args, "--cid", cid);
    const bool hasTid = TakeOption(args, "--tid", tid);
    const bool hasSince = TakeOption(args, "--since", since);
    TakeOption(args, "--html", html);
    std::string error;
    if (!NoOptionsLeft(args, error)) {
        return Fail(error);
    }
    if (!args.empty()) {
        return Fail("unexpected argument '" + args.front() + "' (zephctl funnel --help)");
    }
    if (db.empty()) {
        return Fail("funnel needs --db STORE");
    }
    analysis::FunnelOptions options;
    // FunnelOptions leaves cid, tid and since empty by default; only the options that were given
    // narrow the funnel.
    if (hasCid && !ParseId(cid, options.cid)) {
        return Fail("--cid wants a number");
    }
    if (hasTid && !ParseId(tid, options.tid)) {
        return Fail("--tid wants a number");
    }
    if (hasSince) {
        // ParseSince returns an empty optional for text it cannot read, which is checked next.
        options.since = analysis::ParseSince(since);
        if (!options.since) {
            return Fail("--since wants a date such as 2026-01-31 or 2026-01-31T08:00:00 (UTC)");
        }
    }
    // The store is opened only after every option has been checked, so a mistyped option fails
    // without touching the database.
    auto source = analysis::OpenReportSource(db, error);
    if (!source) {
        return Fail(error);
    }
    analysis::Funnel funnel;
    if (!analysis::BuildFunnel(*source, options, funnel, error)) {
        return Fail(error);
    }
    // The HTML page is written before the text table, so a write failure here exits before
    // anything reaches standard output.
    if (!html.empty()) {
        // The subtitle repeats the option text as the user typed it; for example "--cid 7 --since
        // 2026-01-31" gives "Store X, cid 7, since 2026-01-31".
        std::string subtitle = "Store " + db;
        if (options.cid) {
            subtitle += ", cid " + cid;
        }
        if (options.tid) {
            subtitle += ", tid " + tid;
        }
        if (options.since) {
            subtitle += ", since " + since;
        }
        if (!WriteFileAtomically(html, analysis::FunnelHtml(funnel, subtitle))) {
            return Fail("cannot write " + html);
        }
    }
    const std::string text = analysis::FunnelText(funnel);
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Flushing and checking the result turns an output failure, such as a closed pipe, into a
    // failing exit code instead of a silent success.
    return std::fflush(stdout) == 0 ? 0 : Fail("cannot write the table");
}

}  // namespace

ZEPH_COMMAND("funnel", "the install funnel per channel from the telemetry store", RunFunnel,
             kFunnelHelp);

}  // namespace zephctl
