#include "fuzz/FuzzTarget.h"

#include "sync/core/DataSyncException.h"
#include "sync/install/InstallationData.h"

using namespace VizoRuze;

// The installation file as the handler reads it before restarting services: anything it does not
// take is a typed refusal, and what it takes writes a text that reads back to the same instances.
COR_FUZZ_TARGET(installation_file)
{
    std::shared_ptr<InstallationData> stored;
    try {
        stored = ParseInstallationData(CorFuzz::Utf8Text(data, size));
    } catch (const DataSyncException &) {
        return;
    }
    const TString written = InstallationDataToText(*stored);
    std::shared_ptr<InstallationData> reread;
    try {
        reread = ParseInstallationData(written);
    } catch (const DataSyncException &error) {
        CorFuzz::Fail("the written installation file does not read back: " + std::string(error.what()));
    }
    const ServiceInstanceList &before = stored->GetServiceInstances();
    const ServiceInstanceList &after = reread->GetServiceInstances();
    CorFuzz::Check(before.size() == after.size(), "the installation file read back holds another count");
    for (size_t instanceIndex = 0; instanceIndex < before.size(); ++instanceIndex) {
        CorFuzz::Check(before[instanceIndex]->GetName() == after[instanceIndex]->GetName() &&
                before[instanceIndex]->GetProcessId() == after[instanceIndex]->GetProcessId(),
            "an instance read back differs");
    }
    CorFuzz::Check(InstallationDataToText(*reread) == written, "the installation file read back writes another text");
}
