#pragma once

#include "platform/corsys/RefCntObject.h"
#include "sync/records/ClientLoginInformation.h"

#include <functional>
#include <memory>

class WorkgroupConnection;

namespace VizoRuze {

// One connection of the client to the hosted service: the login information it signs in with and
// the platform's signed-in connection, or a function that signs in on first use. Before it goes
// back to the pool it forgets its signed-in state and wipes its access token.
class Connection
{
public:
    using Factory = std::function<RefCntPtr<WorkgroupConnection>()>;

    Connection(Factory factory, ClientLoginInformation::Ptr login);
    // Idle: signs in only when the pool gives it a fresh state.
    explicit Connection(ClientLoginInformation::Ptr login);
    Connection(ClientLoginInformation::Ptr login, RefCntPtr<WorkgroupConnection> workgroupConnection);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    ClientLoginInformation::Ptr GetClientLoginInformation() const { return m_login; }
    // Empty raises (0, 176).
    void SetClientLoginInformation(ClientLoginInformation::Ptr login);
    // Empty raises (0, 194).
    void SetWorkgroupConnection(RefCntPtr<WorkgroupConnection> workgroupConnection);
    // The held connection, else one signed in by the factory (kept); without either, (0, 194). A
    // failed sign-in leaves none held, so the next call tries again.
    RefCntPtr<WorkgroupConnection> GetWorkgroupConnection();
    bool HasWorkgroupConnection() const { return static_cast<bool>(m_workgroupConnection); }
    // Wipes the access token and lets go of the signed-in connection.
    void Reset();
    // Takes the other's login information and signed-in connection (signing it in when needed);
    // the other is destroyed. Empty raises (0, 177).
    void Assign(std::unique_ptr<Connection> other);

    // Whether the last rotation of this connection's token set ended without a whole answer, so
    // the service may have rotated a set the client never saw. The mark is the login's: the factory
    // sets and clears it, here and in the stored set.
    bool IsRotationUnfinished() const { return m_login->IsRotationUnfinished(); }

private:
    ClientLoginInformation::Ptr m_login;
    RefCntPtr<WorkgroupConnection> m_workgroupConnection;
    Factory m_factory;
};

} // namespace VizoRuze
