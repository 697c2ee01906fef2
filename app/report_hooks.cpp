#include "app/report_hooks.h"

namespace zeph {

void InstallCrashHandler() {}
void SendUpdateReport(const UpdateOutcome&) {}
void InitConversionReports() {}
void StartPartnerReports(const ChannelIds&) {}
void StopPartnerReports() {}

}  // namespace zeph
