#pragma once

#include "platform/corsys/TPath.h"
#include "platform/corsys/TString.h"

#include <functional>

// The platform's set-up of the client environments some connectors load at run time (Essbase,
// Oracle, Firebird, the data engine, ...). None of those client libraries exists on this system:
// each routine records its call and succeeds unless told to fail; a told failure is reported the
// way the routine reports it (its result, a CorvaneException, or the Essbase error callback).

bool SetupEssbaseEnvironment(
    const TPath &folder, int versionCheck, const std::function<void(const TString &)> &errorCallback);
bool SetupOracleEnvironment();
bool SetupFirebirdEnvironment();
void SetupAutomaticDataModeler();
void SetupDataEngineEnvironment(const TString &first, const TString &second);
void SetupExternalProtocolEnvironment(int mode, const TString &folder);
void SetupVuvirEnvironment(const TString &first, const TString &second);
void SetupTestV1MetadataRewriter();
bool SetupVerticaEnvironment();

// The folder the last Essbase set-up was given.
TPath GetEssbaseEnvironmentFolder();
