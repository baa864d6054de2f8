/*
 * Logs each request to set up a connector environment and, where the function returns a bool,
 * passes on the outcome the call log gives. Only the Essbase setup keeps something, its folder,
 * for GetEssbaseEnvironmentFolder to return later.
 */
#include "platform/cormixins/ConnectorEnvironments.h"

#include "platform/corcore/GuardedValue.h"
#include "platform/corcore/StandInCallLog.h"

namespace {

GuardedValue<TPath> &EssbaseFolder()
{
    // Built on first use, so it is ready even for a call made during static initialization.
    static GuardedValue<TPath> folder;
    return folder;
}

} // namespace

bool SetupEssbaseEnvironment(const TPath &folder, int, const std::function<void(const TString &)> &errorCallback)
{
    // Stored before the outcome is known, so the folder reads back even after a failed setup.
    EssbaseFolder().Set(folder);
    TString failureText;
    const StandInCallLog::Failure failure = StandInCallLog::EnterWithFailure("SetupEssbaseEnvironment", &failureText);
    // Callback reports the text, if a callback was given, and returns false; None returns true;
    // any other failure returns false without calling back.
    if (failure == StandInCallLog::Failure::Callback) {
        if (errorCallback)
            errorCallback(failureText);
        return false;
    }
    return failure == StandInCallLog::Failure::None;
}

TPath GetEssbaseEnvironmentFolder()
{
    return EssbaseFolder().Get();
}

bool SetupOracleEnvironment()
{
    return StandInCallLog::Enter("SetupOracleEnvironment");
}

bool SetupFirebirdEnvironment()
{
    return StandInCallLog::Enter("SetupFirebirdEnvironment");
}

void SetupAutomaticDataModeler()
{
    // What Enter answers is dropped, since a void function cannot report it.
    StandInCallLog::Enter("SetupAutomaticDataModeler");
}

void SetupDataEngineEnvironment(const TString &, const TString &)
{
    StandInCallLog::Enter("SetupDataEngineEnvironment");
}

void SetupExternalProtocolEnvironment(int, const TString &)
{
    StandInCallLog::Enter("SetupExternalProtocolEnvironment");
}

void SetupVuvirEnvironment(const TString &, const TString &)
{
    StandInCallLog::Enter("SetupVuvirEnvironment");
}

void SetupTestV1MetadataRewriter()
{
    StandInCallLog::Enter("SetupTestV1MetadataRewriter");
}

bool SetupVerticaEnvironment()
{
    return StandInCallLog::Enter("SetupVerticaEnvironment");
}
