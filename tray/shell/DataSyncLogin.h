#pragma once

#include <QObject>

#include <cstdint>

namespace VizoRuze {

class DataSyncApplication;

// The sign-in controller, as far as the application object needs it until the sign-in exists:
// with no sign-in to use, the start-up decision shows the tray icon.
class DataSyncLogin : public QObject
{
    Q_OBJECT

public:
    explicit DataSyncLogin(DataSyncApplication *application);
    ~DataSyncLogin() override;

    // The start-up decision; the kind of the stored sign-in goes to registrationKind.
    virtual void LoginOnStartup(uint32_t &registrationKind);
    // Whether the engine holds a registered client's login information.
    bool IsClientRegistered();

protected:
    DataSyncApplication *m_application;
};

} // namespace VizoRuze
