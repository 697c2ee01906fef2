#include "tools/analysis/check_report.h"

#include <json/json.h>

#include <sstream>

#include "base/strings.h"
#include "rules/config_text.h"
#include "tools/analysis/result_meanings.h"

namespace zeph::analysis {
namespace {

ConditionTrace Evaluate(KInstallConfigMgr& config, const std::string& condition) {
    ConditionRecorder recorder;
    int32_t failedItem = 0;
    std::u16string detail;
    config.CheckCondition(condition, failedItem, detail, &recorder);
    ConditionTrace trace = recorder.TakeCondition();
    // The report is UTF-8; the document's machine texts are in its code page.
    trace.condition = ConfigTextForLog(trace.condition, ConfigText::Machine);
    if (trace.result != ConditionResult::Holds) {
        trace.failedItemId = failedItem;
        trace.detail = U8(detail);
    }
    return trace;
}

const char* ViewName(platform::RegView view) {
    switch (view) {
        case platform::RegView::Wow64_64:
            return "64-bit view";
        case platform::RegView::Wow64_32:
            return "32-bit view";
        default:
            return "default view";
    }
}

const char* KindName(ReadKind kind) {
    switch (kind) {
        case ReadKind::Registry:
            return "registry";
        case ReadKind::File:
            return "file";
        case ReadKind::Service:
            return "service";
        case ReadKind::OsVersion:
            return "os";
        case ReadKind::City:
            return "city";
        case ReadKind::Vpn:
            return "vpn";
        case ReadKind::VirtualMachine:
            return "vm";
        case ReadKind::UninstallHistory:
            return "uninstall";
        case ReadKind::KernelObject:
            return "object";
        case ReadKind::Device:
            return "device";
    }
    return "?";
}

std::string OutcomeWord(ItemOutcome outcome) {
    switch (outcome) {
        case ItemOutcome::False:
            return "false";
        case ItemOutcome::True:
            return "true";
        case ItemOutcome::Malformed:
            return "malformed";
        case ItemOutcome::Unreadable:
            return "unreadable";
    }
    return "?";
}

std::string ReadLine(const MachineRead& read) {
    const std::string place = U8(read.place);
    const std::string name = U8(read.name);
    const std::string detail = U8(read.detail);
    switch (read.kind) {
        case ReadKind::Registry:
            return "registry  " + place + " \"" + name + "\" (" +
                   (read.view ? ViewName(*read.view) : "default view") + "): " + detail;
        case ReadKind::File:
            return "file      " + place + ": " + detail;
        case ReadKind::Service:
            return "service   " + name + " (" + place + "): " + detail;
        case ReadKind::OsVersion:
            return "os        version code " + detail;
        case ReadKind::City:
            return "city      " + detail;
        case ReadKind::Vpn:
            return "vpn       " + detail;
        case ReadKind::VirtualMachine:
            return "vm        " + detail;
        case ReadKind::UninstallHistory:
            return "uninstall " + name + " (" + place + "): " + detail;
        case ReadKind::KernelObject:
            return "object    " + name + " " + place + ": " + detail;
        case ReadKind::Device:
            return "device    " + place + ": " + detail;
    }
    return detail;
}

std::string CodeLine(int32_t code) {
    return std::to_string(code) + "  " + ResultMeaning(code);
}

void WriteCondition(std::ostringstream& out, const ConditionTrace& trace, const char* indent) {
    const std::string in(indent);
    out << in << "condition \"" << trace.condition << "\"";
    if (trace.condition.empty()) {
        out << " (empty: holds without evaluating anything)\n";
    } else {
        out << "\n";
    }
    for (const TermTrace& term : trace.terms) {
        for (const ItemTrace& item : term.items) {
            out << in << "  item " << item.id << " \"" << item.name << "\" = " << item.value
                << "\n";
            for (const LeafTrace& leaf : item.leaves) {
                out << in << "    leaf " << leaf.id << " " << leaf.mode << ": " << leaf.description
                    << "\n";
                for (const MachineRead& read : leaf.reads) {
                    out << in << "      " << ReadLine(read) << "\n";
                }
                out << in << "      -> " << (leaf.answer != 0 ? "yes" : "no") << "\n";
            }
            if (item.outcome == ItemOutcome::Unreadable) {
                out << in << "    " << item.value
                    << ": an id of more than 32 digits, the item gives no value\n";
            } else {
                out << in << "    " << item.value << " -> " << item.leafExpression << " = "
                    << OutcomeWord(item.outcome)
                    << (item.outcome == ItemOutcome::Malformed
                            ? " (the next item of this id is tried)"
                            : "")
                    << "\n";
            }
        }
        if (term.itemFound) {
            out << in << "  item " << term.itemId << " counts as "
                << (term.counted ? "true" : "false") << (term.negated ? " (negated by ~)" : "")
                << "\n";
        } else {
            out << in << "  item " << term.itemId
                << ": no such item, or none of that id gave a value: counts as true"
                << (term.negated ? " (the ~ before it does not apply)" : "") << "\n";
        }
    }
    if (!trace.condition.empty()) {
        out << in << "  " << trace.condition << " -> "
            << (trace.itemExpression.empty() ? "(not evaluated)" : trace.itemExpression) << "\n";
    }
    out << in << "result "
        << (trace.result == ConditionResult::Holds ? "0  the condition holds"
                                                   : CodeLine(ToInt(trace.result)))
        << "\n";
    if (trace.result != ConditionResult::Holds && trace.failedItemId != 0) {
        out << in << "failed item " << trace.failedItemId << ", detail " << trace.detail << "\n";
    }
}

Json::Value ReadJson(const MachineRead& read) {
    Json::Value value;
    value["kind"] = KindName(read.kind);
    if (!read.place.empty()) {
        value["place"] = U8(read.place);
    }
    if (!read.name.empty()) {
        value["name"] = U8(read.name);
    }
    if (read.view) {
        value["view"] = ViewName(*read.view);
    }
    value["found"] = read.found;
    value["detail"] = U8(read.detail);
    return value;
}

Json::Value ConditionJson(const ConditionTrace& trace) {
    Json::Value value;
    value["condition"] = trace.condition;
    value["itemExpression"] = trace.itemExpression;
    value["code"] = ToInt(trace.result);
    value["meaning"] = ResultMeaning(ToInt(trace.result));
    if (trace.result != ConditionResult::Holds) {
        value["failedItem"] = trace.failedItemId;
        value["detail"] = trace.detail;
    }
    Json::Value terms(Json::arrayValue);
    for (const TermTrace& term : trace.terms) {
        Json::Value t;
        t["item"] = term.itemId;
        t["found"] = term.itemFound;
        t["negated"] = term.negated;
        t["counted"] = term.counted;
        Json::Value items(Json::arrayValue);
        for (const ItemTrace& item : term.items) {
            Json::Value i;
            i["id"] = item.id;
            i["name"] = item.name;
            i["value"] = item.value;
            i["leafExpression"] = item.leafExpression;
            i["outcome"] = OutcomeWord(item.outcome);
            Json::Value leaves(Json::arrayValue);
            for (const LeafTrace& leaf : item.leaves) {
                Json::Value l;
                l["id"] = leaf.id;
                l["mode"] = leaf.mode;
                l["description"] = leaf.description;
                l["answer"] = leaf.answer != 0;
                Json::Value reads(Json::arrayValue);
                for (const MachineRead& read : leaf.reads) {
                    reads.append(ReadJson(read));
                }
                l["reads"] = reads;
                leaves.append(l);
            }
            i["leaves"] = leaves;
            items.append(i);
        }
        t["items"] = items;
        terms.append(t);
    }
    value["terms"] = terms;
    return value;
}

}  // namespace

CheckReport ExplainTryno(KInstallConfigMgr& config, const KTrynoNode& tryno, int32_t scene) {
    CheckReport report;
    if (const KCompanyNode* company = config.GetCompany()) {
        report.companyId = company->id;
        report.companyVersion = company->version;
    }
    report.trynoId = tryno.id;
    report.trynoVersion = tryno.version;
    report.trynoInterval = tryno.interval;
    report.scene = scene;

    // The driver's environment check: the condition, then the interval.
    report.trynoCondition = Evaluate(config, tryno.condition);
    report.environmentCode = ToInt(report.trynoCondition.result);
    if (report.environmentCode == 0) {
        ConditionRecorder recorder;
        report.environmentCode = ToInt(config.CheckUninstallInterval(tryno.interval, &recorder));
        report.interval = recorder.TakeInterval();
    }
    for (int32_t i = 0; i < tryno.GetDlFileCount(); ++i) {
        const KDlFileNode* file = tryno.GetDlFile(i);
        FileCheck check;
        check.index = i + 1;
        check.title = file->title;  // UTF-8 already
        check.path = ConfigTextForLog(file->path, ConfigText::Machine);
        check.abtestrange = file->abtestrange;
        check.afterPopupOnly = scene != 0 && file->delaydownload == 1;
        check.reached = report.environmentCode == 0;
        check.condition = Evaluate(config, file->condition);
        report.files.push_back(std::move(check));
    }
    int32_t index = 0;
    for (const auto& item : config.GetRunItems()) {
        RunCheck check;
        check.index = ++index;
        check.path = ConfigTextForLog(item->path, ConfigText::Machine);
        check.condition = Evaluate(config, item->condition);
        report.runItems.push_back(std::move(check));
    }
    return report;
}

std::string CheckReportText(const CheckReport& r) {
    std::ostringstream out;
    out << "configuration  " << r.source << ": company " << r.companyId << " (version "
        << r.companyVersion << "), tryno " << r.trynoId << " (version " << r.trynoVersion
        << "), scene " << r.scene << "\n";
    out << "machine        " << r.machine.profile << ": Windows " << r.machine.windows
        << (r.machine.wow64Process ? "; the installer runs as a 32-bit process" : "")
        << "; OS version code " << r.machine.osVersionCode << "\n\n";

    out << "environment check (step 21): " << CodeLine(r.environmentCode) << "\n";
    if (r.environmentCode != 0 && r.trynoCondition.result != ConditionResult::Holds &&
        r.trynoCondition.failedItemId != 0) {
        out << "  first false item " << r.trynoCondition.failedItemId << " (detail "
            << r.trynoCondition.detail << ")\n";
    }
    for (const FileCheck& file : r.files) {
        const int32_t code = ToInt(file.condition.result);
        out << "file " << file.index
            << " (step 31): " << (file.reached ? CodeLine(code) : "not reached");
        if (file.reached && code != 0 && file.condition.failedItemId != 0) {
            out << " (item " << file.condition.failedItemId << ", detail " << file.condition.detail
                << ")";
        }
        out << "\n";
    }

    out << "\ntryno " << r.trynoId << ", checked before anything is downloaded\n";
    WriteCondition(out, r.trynoCondition, "  ");
    if (!r.interval) {
        out << "  uninstall interval (" << r.trynoInterval
            << " days): not checked, the condition did not hold\n";
    } else if (r.interval->days == 0) {
        out << "  uninstall interval: 0 days, no check\n";
    } else {
        out << "  uninstall interval: " << r.interval->days << " days\n";
        for (const MachineRead& read : r.interval->reads) {
            out << "    " << ReadLine(read) << "\n";
        }
        if (r.interval->elapsedDays) {
            out << "    " << *r.interval->elapsedDays << " days since the uninstall\n";
        } else {
            out << "    no uninstall recorded\n";
        }
        out << "  result " << CodeLine(ToInt(r.interval->result)) << "\n";
    }

    for (const FileCheck& file : r.files) {
        out << "\nfile " << file.index << " \"" << file.title << "\" " << file.path << "\n";
        if (!file.reached) {
            out << "  not reached by the installer: the environment check refused the install\n";
        }
        if (!file.abtestrange.empty()) {
            out << "  A/B range " << file.abtestrange
                << ": where both are numbers, only runs whose bucket (1-100) is in it\n";
        }
        if (file.afterPopupOnly) {
            out << "  delaydownload 1 with a scene: fetched only after the recommendation "
                   "pop-up is accepted\n";
        }
        WriteCondition(out, file.condition, "  ");
    }
    for (const RunCheck& run : r.runItems) {
        out << "\nrun item " << run.index << " " << run.path << "\n";
        WriteCondition(out, run.condition, "  ");
    }
    return out.str();
}

std::string CheckReportJson(const CheckReport& r) {
    Json::Value root;
    root["configuration"]["source"] = r.source;
    root["configuration"]["company"] = r.companyId;
    root["configuration"]["companyVersion"] = r.companyVersion;
    root["configuration"]["tryno"] = r.trynoId;
    root["configuration"]["trynoVersion"] = r.trynoVersion;
    root["configuration"]["scene"] = r.scene;
    root["machine"]["profile"] = r.machine.profile;
    root["machine"]["windows"] = r.machine.windows;
    root["machine"]["wow64Process"] = r.machine.wow64Process;
    root["machine"]["osVersionCode"] = r.machine.osVersionCode;

    Json::Value tryno;
    tryno["id"] = r.trynoId;
    tryno["condition"] = ConditionJson(r.trynoCondition);
    if (r.interval) {
        Json::Value interval;
        interval["days"] = r.interval->days;
        Json::Value reads(Json::arrayValue);
        for (const MachineRead& read : r.interval->reads) {
            reads.append(ReadJson(read));
        }
        interval["reads"] = reads;
        if (r.interval->elapsedDays) {
            interval["elapsedDays"] = static_cast<Json::Int64>(*r.interval->elapsedDays);
        }
        interval["code"] = ToInt(r.interval->result);
        interval["meaning"] = ResultMeaning(ToInt(r.interval->result));
        tryno["interval"] = interval;
    }
    tryno["code"] = r.environmentCode;
    tryno["meaning"] = ResultMeaning(r.environmentCode);
    root["tryno"] = tryno;

    Json::Value files(Json::arrayValue);
    for (const FileCheck& file : r.files) {
        Json::Value f;
        f["index"] = file.index;
        f["title"] = file.title;
        f["path"] = file.path;
        f["abtestrange"] = file.abtestrange;
        f["afterPopupOnly"] = file.afterPopupOnly;
        f["reached"] = file.reached;
        f["condition"] = ConditionJson(file.condition);
        files.append(f);
    }
    root["files"] = files;
    Json::Value runs(Json::arrayValue);
    for (const RunCheck& run : r.runItems) {
        Json::Value item;
        item["index"] = run.index;
        item["path"] = run.path;
        item["condition"] = ConditionJson(run.condition);
        runs.append(item);
    }
    root["run"] = runs;

    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, root) + "\n";
}

}  // namespace zeph::analysis
