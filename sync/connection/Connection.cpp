/*
 * Pairs a client login with a workgroup connection, which is either handed in or made by the
 * factory on first request and then kept. The constructors and the setter refuse a null login, so
 * Reset uses it without a test.
 */
#include "sync/connection/Connection.h"

#include "platform/corworkgroup/WorkgroupConnection.h"
#include "sync/core/ExceptionFactory.h"

namespace VizoRuze {

namespace {

[[noreturn]] void ThrowCode(int code)
{
    throw DataSyncExceptionFactorySingleton::GetInstance()->CreateException(0, code);
}

} // namespace

Connection::Connection(Factory factory, ClientLoginInformation::Ptr login) : m_factory(std::move(factory))
{
    SetClientLoginInformation(std::move(login));
}

Connection::Connection(ClientLoginInformation::Ptr login)
{
    SetClientLoginInformation(std::move(login));
}

Connection::Connection(ClientLoginInformation::Ptr login, RefCntPtr<WorkgroupConnection> workgroupConnection)
{
    SetClientLoginInformation(std::move(login));
    SetWorkgroupConnection(std::move(workgroupConnection));
}

Connection::~Connection() = default;

void Connection::SetClientLoginInformation(ClientLoginInformation::Ptr login)
{
    if (!login)
        ThrowCode(176);
    m_login = std::move(login);
}

void Connection::SetWorkgroupConnection(RefCntPtr<WorkgroupConnection> workgroupConnection)
{
    if (!workgroupConnection)
        ThrowCode(194);
    m_workgroupConnection = std::move(workgroupConnection);
}

RefCntPtr<WorkgroupConnection> Connection::GetWorkgroupConnection()
{
    // A kept connection wins over the factory. After Reset the next call makes a new one, or
    // raises (0, 194) when there is no factory.
    if (m_workgroupConnection)
        return m_workgroupConnection;
    if (!m_factory)
        ThrowCode(194);
    m_workgroupConnection = m_factory();
    return m_workgroupConnection;
}

void Connection::Reset()
{
    // Only the secret is cleared; the login itself stays. It may carry no authorization, hence the
    // test.
    if (AuthorizationData *authorization = m_login->GetAuthorization())
        authorization->ClearSecret();
    m_workgroupConnection.reset();
}

void Connection::Assign(std::unique_ptr<Connection> other)
{
    if (!other)
        ThrowCode(177);
    m_login = other->GetClientLoginInformation();
    // Asks through the getter, so a connection the other object has not made yet is made now by
    // its factory. This object keeps its own factory.
    m_workgroupConnection = other->GetWorkgroupConnection();
}

} // namespace VizoRuze
