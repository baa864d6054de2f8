#pragma once

#include "platform/corsys/TPath.h"
#include "platform/corsys/TString.h"

#include <functional>
#include <optional>

// The platform's crash reporting. Nothing collects reports on this system: setting it up records
// the call and keeps the options, so that the caller's choices can be read back.
namespace FaultReporting {

struct Options
{
    bool promptUser = false;
    TPath logFolder;
    TString reportName = TString(u"corvane-error");
    int firstNumber = 0;
    int secondNumber = 0;
    // Copies the server processes' logs into a report's folder.
    std::function<void(const TString &)> copyLogs;
};

void SetupFaultReporting(const Options &options);
void DestroyFaultReporting();
// The options of the set-up in force, if any.
std::optional<Options> GetActiveOptions();

} // namespace FaultReporting
