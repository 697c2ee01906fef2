// What start-up asks of the reporting layer: the crash handler, the update
// report, the report queue of the partner flow and the conversion-report
// configuration.
#pragma once

#include "app/command_line.h"
#include "app/update_checker.h"

namespace zeph {

void InstallCrashHandler();
// Lets the check leaves send their condition reports.
void InstallRuleReports();
void SendUpdateReport(const UpdateOutcome& outcome);
void InitConversionReports();
// Publishes the channel and the machine identity to the reports and starts
// the report queue's thread.
void StartPartnerReports(const ChannelIds& ids);
// Stops the queue's thread, waiting at most 3000 ms.
void StopPartnerReports();

}  // namespace zeph
