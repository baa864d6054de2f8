/*
 * Converts a list of service instances to and from the JSON text of the installation file, and
 * manages that file on disk. Loading hands the file's text to the parser and saving writes what
 * the text builder returns, with one member name shared by both directions. InstallationHandler
 * saves before an upgrade, then loads and deletes afterwards.
 */
#include "sync/install/InstallationData.h"

#include "platform/corcore/TFile.h"
#include "sync/config/DataSyncPaths.h"
#include "sync/core/ExceptionFactory.h"
#include "sync/core/JsonLimits.h"

#include <boost/json.hpp>

#include <filesystem>
#include <system_error>

namespace VizoRuze {

namespace {

const TString kRunningServicesMember(u"runningServices");

} // namespace

void InstallationData::AddServiceInstance(std::shared_ptr<ServiceInstance> instance)
{
    // Keeps the list free of empty pointers, which InstallationDataToText relies on when it
    // dereferences every entry.
    if (!instance)
        throw DataSyncExceptionFactorySingleton::GetInstance()->CreateException(25, 191);
    m_instances.push_back(std::move(instance));
}

std::shared_ptr<InstallationData> ParseInstallationData(const TString &text)
{
    JsonHelper::Object object;
    JsonHelper::ParseObject(text, object);
    JsonHelper::Array services;
    JsonHelper::TryGetArray(object, kRunningServicesMember, services);
    auto data = std::make_shared<InstallationData>();
    for (size_t elementIndex = 0; elementIndex < services.size(); ++elementIndex) {
        // One element that is no object ends the whole read: for an array of an object followed by
        // 5, the error names runningServices[1] and quotes 5.
        const boost::json::value &element = services[elementIndex];
        if (!element.is_object())
            JsonHelper::ThrowUnreadableValue(
                kRunningServicesMember + u"[" + TString::number(static_cast<unsigned long long>(elementIndex)) + u"]",
                TString::fromUtf8(boost::json::serialize(element)));
        data->AddServiceInstance(ServiceInstance::FromJson(element.get_object()));
    }
    return data;
}

TString InstallationDataToText(const InstallationData &data)
{
    JsonHelper::Array services;
    for (const std::shared_ptr<ServiceInstance> &instance : data.GetServiceInstances())
        services.push_back(instance->ToJson());
    JsonHelper::Object object;
    JsonHelper::AddArray(object, kRunningServicesMember, services);
    return JsonHelper::ToString(object);
}

std::shared_ptr<InstallationData> LoadInstallationData()
{
    return ParseInstallationData(TFile::LoadTextFile(GetInstallationFilePath(), kMaxJsonTextBytes));
}

void SaveInstallationData(const InstallationData &data)
{
    const TPath file = GetInstallationFilePath();
    // This overload reports through the error code, so a folder that already exists or cannot be
    // made does not throw here.
    std::error_code error;
    std::filesystem::create_directories(file.StdPath().parent_path(), error);
    TFile::SaveTextFile(file, InstallationDataToText(data));
}

bool InstallationFileExists()
{
    std::error_code error;
    return std::filesystem::is_regular_file(GetInstallationFilePath().StdPath(), error);
}

void DeleteInstallationFile()
{
    // With an error code passed, a file that is already gone raises nothing.
    std::error_code error;
    std::filesystem::remove(GetInstallationFilePath().StdPath(), error);
}

} // namespace VizoRuze
