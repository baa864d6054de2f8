/*
 * Holds the ODBC link of one protocol and guards the pointer to it with a mutex, so that one
 * thread can cancel or close while another works. Connect replaces the link and Disconnect gives
 * it up; both do the slow driver work outside the lock and hold the mutex only to swap the
 * pointer. Metadata requests pass through TablePartsOf to the driver's catalogue.
 */
#include "platform/cormixins/ODBCProtocolImpl.h"

#include "platform/corcore/QualifiedName.h"
#include "platform/cordata/ConnectionSecrets.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/OdbcCatalog.h"
#include "platform/cordata/OdbcConnection.h"
#include "platform/cordata/OdbcEnvironment.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corquery/MetadataRecord.h"

#include <algorithm>
#include <atomic>

namespace {

constexpr int kLinkFailure = 1;
// A login time-out beyond an hour is a typing error, not a wish.
constexpr int kLongestLoginTimeoutSeconds = 3600;

// Not owned: a test that sets it must keep the environment alive while links use it.
std::atomic<const OdbcEnvironment *> s_testEnvironment{nullptr};

// Missing, non-numeric or negative text gives the default, while 0 is kept as 0. For example " 15
// " gives 15, "-1" the default and "7200" is cut to 3600.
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

// The environment is chosen once, here, and kept by reference; a later SetEnvironmentForTesting
// affects only objects built after it.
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
    // The old link goes first, so if Open throws, the object is left with no link rather than the
    // previous one.
    Disconnect();
    OdbcConnectOptions options;
    options.loginTimeoutSeconds = LoginTimeoutOf(attributes);
    options.secrets = ConnectionSecrets::Values(attributes);
    // Opened before the mutex is taken, so IsConnected and Cancel on other threads do not wait for
    // a login.
    RefCntPtr<OdbcConnection> connection = OdbcConnection::Open(m_environment, connectString, options);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connection = std::move(connection);
}

void ODBCProtocolImpl::Disconnect() noexcept
{
    // The pointer is taken out under the lock and closed after it, so other threads see no link at
    // once and never wait for the driver to close it.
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
    // Holding its own reference keeps the connection alive if another thread disconnects during
    // the call.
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

// Parts are counted from the end of the name. With database Sales, schema dbo and a table name of
// two parts, hr and staff, the result is catalog Sales, schema hr, table staff. Parts before the
// last three are ignored.
ODBCProtocolImpl::TableParts ODBCProtocolImpl::TablePartsOf(const AttributeMap &attributes)
{
    TableParts parts{LookupString(attributes, DataConnectionAttrs::attrDatabase),
        LookupString(attributes, DataConnectionAttrs::attrSchema), TString()};
    const QualifiedName name = QualifiedName::ParseLocal(LookupString(attributes, DataConnectionAttrs::attrTablename));
    const std::vector<TString> &components = name.GetComponents();
    const std::size_t count = components.size();
    if (count >= 1)
        parts.table = components[count - 1];
    if (count >= 2)
        parts.schema = components[count - 2];
    if (count >= 3)
        parts.catalog = components[count - 3];
    return parts;
}

void ODBCProtocolImpl::ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records) const
{
    const TableParts parts = TablePartsOf(attributes);
    if (parts.table.empty())
        throw DataSourceException(TString(u"The metadata request names no table."));
    // The assignment replaces whatever the caller had in records.
    records = OdbcCatalog(GetConnectionRef()).ReadColumns(parts.catalog, parts.schema, parts.table);
}
