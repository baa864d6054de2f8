#pragma once

#include "platform/corsys/TString.h"

// The platform's process-wide start-up and shut-down routines that the client calls around its
// components. None has work to do on this system beyond what is noted; each records its call
// (StandInCallLog) so that the order is visible, and can be told to fail.

// The platform's repository of built-in documents; raises CorvaneException on failure.
void InitializeStaticRepository();
void DeinitializeStaticRepository();
bool IsStaticRepositoryInitialized();

// The platform's assertion reporting; the flag asks for interactive reports.
void InitializeAssertHooks(bool interactive);
void DeinitializeAssertHooks();

// The cache of the resource libraries' registrations.
void InitResourceRegistrationCache();

// The parallel task scheduler (oneTBB starts its own on first use); 0 threads means one per core.
void InitializeTBB(int threadCount);
void DeinitializeTBB();

// The product version: "10.2", or "10.2.0.0" with the build numbers.
TString GetAppProductVersion(bool withBuildNumbers);
