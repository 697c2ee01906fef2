#include "app/report_hooks.h"

#include "report/condition_reporter.h"
#include "report/dump_mgr.h"
#include "report/ocpc.h"
#include "report/report_context.h"
#include "report/report_helper.h"
#include "report/report_objects.h"

namespace zeph {
namespace {

// How long the partner flow waits for the report queue at its end.
constexpr uint32_t kReportQueueStopMs = 3000;

}  // namespace

void InstallCrashHandler() {
    GetDumpMgr().Install();
}

void InstallRuleReports() {
    InstallConditionReporter();
}

void SendUpdateReport(const UpdateOutcome& outcome) {
    ZEdozureRare::KUpdateInfoReport report;
    report.outcome = static_cast<int32_t>(outcome.status);
    report.detail = outcome.code;
    report.downloadCode = outcome.auxCode;
    report.Send();
}

void InitConversionReports() {
    cf::ocpc::Ocpc().ReportConversion();
}

void StartPartnerReports(const ChannelIds& ids) {
    ReportContext::Instance().Capture(ids.cid, ids.tid, ids.kid, ReportContext::Products::Keep);
    if (KSemReport::ReportHelper* helper = KSemReport::GetReportHelper()) {
        helper->Start();
    }
}

void StopPartnerReports() {
    if (KSemReport::ReportHelper* helper = KSemReport::GetReportHelper()) {
        helper->Stop(kReportQueueStopMs);
        helper->SetEnabled(false);
    }
}

}  // namespace zeph
