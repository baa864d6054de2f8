#pragma once

#include "sync/service/ServiceInstance.h"

#include <memory>

namespace VizoRuze {

// The service instances that ran before an upgrade, as the installation file keeps them.
class InstallationData
{
public:
    // An empty pointer raises (25, 191).
    void AddServiceInstance(std::shared_ptr<ServiceInstance> instance);
    const ServiceInstanceList &GetServiceInstances() const { return m_instances; }

private:
    ServiceInstanceList m_instances;
};

// The installation file's text, read as LoadInstallationData reads it, and written as
// SaveInstallationData writes it.
std::shared_ptr<InstallationData> ParseInstallationData(const TString &text);
TString InstallationDataToText(const InstallationData &data);

// Reads the installation file: text that is no JSON object raises (0, 105), and so does an element
// of "runningServices" that is no object, naming it; a missing or mistyped "runningServices" reads
// as no instance. A file that cannot be read raises CorvaneException naming it.
std::shared_ptr<InstallationData> LoadInstallationData();
// Replaces the installation file in one step, creating the data folder when it is missing.
void SaveInstallationData(const InstallationData &data);
bool InstallationFileExists();
// Removes the file when it exists.
void DeleteInstallationFile();

} // namespace VizoRuze
