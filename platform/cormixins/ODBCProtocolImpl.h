#pragma once

#include "platform/cordata/AttributeMap.h"
#include "platform/cordata/ProtocolBase.h"

#include <mutex>
#include <vector>

class MetadataRecord;
class OdbcApi;
class OdbcConnection;
class OdbcEnvironment;

// The ODBC side of one protocol: its link (an OdbcConnection in the process's environment) and the
// attributes it was opened with. The ODBC execution classes (statements, catalogue calls,
// inserters) work on GetConnection().
class ODBCProtocolImpl : public RefCntObject
{
public:
    explicit ODBCProtocolImpl(RefCntPtr<ProtocolWeakPointer> protocol);
    ODBCProtocolImpl(RefCntPtr<ProtocolWeakPointer> protocol, const OdbcEnvironment &environment);
    ~ODBCProtocolImpl() override;

    // Opens the link (OdbcConnection::Open) within the login time-out of the attributes
    // (ODBCConstants::attrLoginTimeout, else the default), masking the secret attribute values
    // in every diagnostic besides those of the string. A link already open is closed first.
    void Connect(const TString &connectString, const AttributeMap &attributes);
    // Closes the link; nothing happens when none is open.
    void Disconnect() noexcept;
    bool IsConnected() const;
    // Cancels the statement running on the link; false when none runs. Any thread.
    bool Cancel();

    // The open link; a DataSourceException (type 1) when there is none.
    OdbcConnection &GetConnection() const;
    RefCntPtr<OdbcConnection> GetConnectionRef() const;
    const OdbcEnvironment &Environment() const { return m_environment; }

    void SetConnectionInfo(const AttributeMap &attributes);
    AttributeMap GetConnectionInfo() const;

    RefCntPtr<ProtocolWeakPointer> GetProtocol() const { return m_protocol; }

    // The environment new links open in: the process's, unless a test put its own in place.
    static const OdbcEnvironment &CurrentEnvironment();
    // Null restores the process's environment.
    static void SetEnvironmentForTesting(const OdbcEnvironment *environment);

    // Catalog, schema and table of the attributes: the database and schema attributes, and the
    // table name in the platform's full form, whose own parts (when it has them) win.
    struct TableParts
    {
        TString catalog;
        TString schema;
        TString table;
    };
    static TableParts TablePartsOf(const AttributeMap &attributes);
    // The column records of the attributes' table from the driver's column list (SQLColumns).
    void ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records) const;

private:
    const RefCntPtr<ProtocolWeakPointer> m_protocol;
    const OdbcEnvironment &m_environment;
    mutable std::mutex m_mutex;
    RefCntPtr<OdbcConnection> m_connection;
    AttributeMap m_connectionInfo;
};
