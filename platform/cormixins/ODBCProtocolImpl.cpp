#include "platform/cormixins/ODBCProtocolImpl.h"

#include "platform/cordata/ConnectionSecrets.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/OdbcConnection.h"
#include "platform/cordata/OdbcEnvironment.h"
#include "platform/cordatamodel/DataSourceException.h"

#include <algorithm>
#include <atomic>

namespace {

constexpr int kLinkFailure = 1;
// A login time-out beyond an hour is a typing error, not a wish.
constexpr int kLongestLoginTimeoutSeconds = 3600;

std::atomic<const OdbcEnvironment *> s_testEnvironment{nullptr};

int LoginTimeoutOf(const AttributeMap &attributes)
{
    const TString text = LookupString(attributes, ODBCConstants::attrLoginTimeout).trimmed();
    bool ok = false;
    const int seconds = text.toInt(&ok);
    if (!ok || seconds < 0)
        return ODBCConstants::kDefaultLoginTimeoutSeconds;
    return std::min(seconds, kLongestLoginTimeoutSeconds);
}

} // namespace

ODBCProtocolImpl::ODBCProtocolImpl(RefCntPtr<ProtocolWeakPointer> protocol)
    : ODBCProtocolImpl(std::move(protocol), CurrentEnvironment())
{ }

ODBCProtocolImpl::ODBCProtocolImpl(RefCntPtr<ProtocolWeakPointer> protocol, const OdbcEnvironment &environment)
    : m_protocol(std::move(protocol)), m_environment(environment)
{ }

// The link is not closed here: tuple sources still being read hold it and close it when they end.
ODBCProtocolImpl::~ODBCProtocolImpl() = default;

void ODBCProtocolImpl::Connect(const TString &connectString, const AttributeMap &attributes)
{
    Disconnect();
    OdbcConnectOptions options;
    options.loginTimeoutSeconds = LoginTimeoutOf(attributes);
    options.secrets = ConnectionSecrets::Values(attributes);
    RefCntPtr<OdbcConnection> connection = OdbcConnection::Open(m_environment, connectString, options);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connection = std::move(connection);
}

void ODBCProtocolImpl::Disconnect() noexcept
{
    RefCntPtr<OdbcConnection> connection;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        connection = std::move(m_connection);
    }
    if (connection)
        connection->Disconnect();
}

bool ODBCProtocolImpl::IsConnected() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connection && m_connection->IsConnected();
}

bool ODBCProtocolImpl::Cancel()
{
    RefCntPtr<OdbcConnection> connection = GetConnectionRef();
    return connection && connection->Cancel();
}

OdbcConnection &ODBCProtocolImpl::GetConnection() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_connection || !m_connection->IsConnected())
        throw DataSourceException(TString(u"The ODBC link is not open."), kLinkFailure);
    return *m_connection;
}

RefCntPtr<OdbcConnection> ODBCProtocolImpl::GetConnectionRef() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connection;
}

void ODBCProtocolImpl::SetConnectionInfo(const AttributeMap &attributes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connectionInfo = attributes;
}

AttributeMap ODBCProtocolImpl::GetConnectionInfo() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connectionInfo;
}

const OdbcEnvironment &ODBCProtocolImpl::CurrentEnvironment()
{
    const OdbcEnvironment *environment = s_testEnvironment.load();
    return environment ? *environment : OdbcEnvironment::Process();
}

void ODBCProtocolImpl::SetEnvironmentForTesting(const OdbcEnvironment *environment)
{
    s_testEnvironment.store(environment);
}
