// zephctl records: what the channel server's telemetry store holds.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "base/numbers.h"
#include "tools/command.h"
#include "tools/server/records_format.h"
#include "tools/server/telemetry_reader.h"

namespace zephctl {
namespace {

// Prints what a channel server's telemetry store holds to standard output, either the stored
// records or the refused ones, as JSON lines or as CSV. RunRecords takes each known option from a
// copy of the arguments and rejects leftovers and bad values. It turns --table, --cid and --tid
// into a ReportFilter and opens the store with TelemetryReader::Open. It then streams rows through
// ForEachReport or ForEachRejected, formatting each row with the records_format helpers. In CSV
// mode the header is printed before the first row, so it appears even when nothing matches.
const char kRecordsHelp[] =
    "usage: zephctl records --db FILE.sqlite|postgresql://... [--table N] [--cid N] [--tid N]\n"
    "                       [--format jsonl|csv] [--rejected]\n"
    "\n"
    "Prints the telemetry records a channel server stored, oldest first: one\n"
    "JSON object per line (default) or CSV with a header line. Columns: id,\n"
    "received_at, remote, table_no, cid, tid, kid, idex, client_time, fields\n"
    "(the table's field values as a JSON array), raw (the record, Base64).\n"
    "\n"
    "  --db STORE   an SQLite file or a PostgreSQL URI, as given to zephctl serve\n"
    "  --table N    only records of table N\n"
    "  --cid N      only records of company N\n"
    "  --tid N      only records of tryno N\n"
    "  --rejected   the refused records instead: id, received_at, remote,\n"
    "               reason, raw\n";

int RunRecords(const Args& input) {
    // The input is copied because TakeOption removes each option it finds, and the input is const.
    Args args = input;
    std::string db, table, cid, tid, format = "jsonl";
    TakeOption(args, "--db", db);
    TakeOption(args, "--table", table);
    TakeOption(args, "--cid", cid);
    TakeOption(args, "--tid", tid);
    TakeOption(args, "--format", format);
    const bool rejected = TakeFlag(args, "--rejected");
    std::string error;
    if (!NoOptionsLeft(args, error)) {
        return Fail(error);
    }
    if (!args.empty()) {
        return Fail("unexpected argument '" + args.front() + "' (zephctl records --help)");
    }
    if (db.empty()) {
        return Fail("records needs --db FILE.sqlite or --db postgresql://...");
    }
    if (format != "jsonl" && format != "csv") {
        return Fail("--format is jsonl or csv, not '" + format + "'");
    }
    using zeph::server::ReportFilter;
    // Pairs each numeric option with its range and a pointer to the ReportFilter field it fills,
    // so that one loop can parse all three. text refers to the local strings above.
    struct NumberOption {
        const char* name;
        const std::string& text;
        uint64_t max;
        std::optional<int32_t> ReportFilter::*field;
    };
    // The maximum for cid and tid is INT32_MAX and for table it is 65535, so the int32_t cast
    // below never changes the value.
    const NumberOption numbers[] = {{"--table", table, 65535, &ReportFilter::tableNo},
                                    {"--cid", cid, INT32_MAX, &ReportFilter::cid},
                                    {"--tid", tid, INT32_MAX, &ReportFilter::tid}};
    ReportFilter filter;
    for (const auto& number : numbers) {
        if (number.text.empty()) {
            continue;
        }
        // These filters are refused together with --rejected. Per the help text, rejected rows
        // carry only id, received_at, remote, reason and raw.
        if (rejected) {
            return Fail(std::string(number.name) + " does not apply to --rejected");
        }
        const auto value = zeph::ParseDecimal(number.text, 10);
        if (!value || *value > number.max) {
            return Fail(std::string(number.name) + " wants a number from 0 to " +
                        std::to_string(number.max));
        }
        // The value is stored through the member pointer into tableNo, cid or tid.
        filter.*number.field = static_cast<int32_t>(*value);
    }
    auto reader = zeph::server::TelemetryReader::Open(db, error);
    if (!reader) {
        return Fail(error);
    }
    const bool csv = format == "csv";
    bool ok;
    if (rejected) {
        if (csv) {
            std::puts(zeph::server::RejectedCsvHeader().c_str());
        }
        // The callback returns true for every row, after printing it as one CSV or JSON line.
        ok = reader->ForEachRejected(
            [csv](const zeph::server::StoredRejected& r) {
                const std::string line =
                    csv ? zeph::server::RejectedToCsvLine(r) : zeph::server::RejectedToJsonLine(r);
                std::puts(line.c_str());
                return true;
            },
            error);
    } else {
        if (csv) {
            std::puts(zeph::server::ReportCsvHeader().c_str());
        }
        ok = reader->ForEachReport(
            filter,
            [csv](const zeph::server::StoredReport& r) {
                const std::string line =
                    csv ? zeph::server::ReportToCsvLine(r) : zeph::server::ReportToJsonLine(r);
                std::puts(line.c_str());
                return true;
            },
            error);
    }
    // Lines already printed before the error stay on standard output; the error goes through Fail.
    if (!ok) {
        return Fail(error);
    }
    return 0;
}

}  // namespace

ZEPH_COMMAND("records", "the telemetry records a channel server stored", RunRecords, kRecordsHelp);

}  // namespace zephctl
