/*
 * Answers the start-up decision by reporting kind 0 and having the application show its tray icon,
 * and asks the engine about registration.
 */
#include "tray/shell/DataSyncLogin.h"

#include "sync/hub/IDataSyncClient.h"
#include "tray/shell/DataSyncApplication.h"

#include <QMetaObject>

namespace VizoRuze {

DataSyncLogin::DataSyncLogin(DataSyncApplication *application) : m_application(application)
{ }

DataSyncLogin::~DataSyncLogin() = default;

void DataSyncLogin::LoginOnStartup(uint32_t &registrationKind)
{
    registrationKind = 0;
    QMetaObject::invokeMethod(m_application, "ShowTrayIcon");
}

bool DataSyncLogin::IsClientRegistered()
{
    // Without an engine facade the answer is false.
    const std::shared_ptr<IDataSyncClient> client = m_application->GetDataSyncClient();
    return client && client->IsClientRegistered();
}

} // namespace VizoRuze
