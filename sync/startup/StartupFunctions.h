#pragma once

namespace VizoRuze {

// Small start-up steps of the components.
void InitializeAssertHooks(bool interactive);
void DeinitializeAssertHooks();
// The platform's data connection customisation files.
void LoadDataConnectionCustomizations();
// Installs a new default external-service configuration in the calling thread's process context.
void SetDefaultExtSvcConfig();
// The persisted settings live under the organisation, the application title and the version.
void ConfigureCoreSettings();

} // namespace VizoRuze
