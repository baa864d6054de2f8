#pragma once

#include "connectors/frame/ConnectorProtocol.h"
#include "platform/corcore/VersionNumber.h"

#include <functional>

// The ODBC protocol of the MySQL family (MySQL, Aurora, MariaDB, MemSQL, Google Cloud SQL): the
// family's connection string through the connector's driver locator, the driver's version check,
// the session named by the server's connection id, leftover temporary tables of that session
// dropped, foreign keys from the information schema and the database constructor and destructor.
class MySQLBaseODBCProtocol : public ConnectorProtocol
{
public:
    // The connector's builder: the attributes (changed as the connection string needs), the parts
    // to fill and where the certificate file goes (null: no file is made).
    using DSBuilder = std::function<void(AttributeMap &attributes, std::vector<TString> &parts, TPath *certificate)>;
    // A connector's driver choice: the installed driver's name (empty: none) and bitness; the
    // version receives the chosen driver's.
    using DriverLocatorFunction = DriverMatch (*)(VersionNumber &version, const AttributeMap &attributes);

    // Connects; a DataSourceException of the connect is logged and passed on, a driver below 3.51
    // is refused (type 2, text 57641585) once the link is open.
    MySQLBaseODBCProtocol(const AttributeMap &attributes, const DSBuilder &builder);

    // "SET NAMES 'utf8'" for a 4.1 server behind a pre-5.1 driver, NO_BACKSLASH_ESCAPES off from
    // 5.0 on, the session id from CONNECTION_ID() with the "sid_%08X_" name prefix, then this
    // session's leftover tables dropped.
    void InitSession() override;
    const BaseDialect *GetBaseDialect() override;
    // From information_schema on 5.0 and later; the ODBC catalogue otherwise or when that fails.
    void ReadForeignKeys(const AttributeMap &attributes, std::vector<MetadataRecord> &records) override;
    bool CanCancelQueries() override { return m_canCancel; }
    // Precision without scale cleared; binary columns get the binary collation.
    void ReadMetadataImpl(const RawQuery &query, std::vector<MetadataRecord> &records) override;
    void ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records) override;

    // Drops the tables "#Corvane_<id>…" of this connection id left by an earlier session whose
    // link broke; tables of other ids (also those whose id only begins with this one) stay, and
    // without an id nothing is dropped. A table that cannot be dropped is kept as a temporary
    // table of this protocol.
    virtual void CleanupTempTables();

    const TString &GetConnectionId() const { return m_connectionId; }
    const TString &GetGuidPattern() const { return m_guidPattern; }

    // The family's connection string: DRIVER (the named driver, else the locator's), DESC,
    // DATABASE, SERVER, UID, PASSWORD, PORT, OPTION=1048576, STMT; with an SSL mode
    // SSLMODE=REQUIRED and FORCETLS=1, with a certificate also sslca, and sslverify=1 for the
    // verify mode (under which the driver itself refuses a server that offers no TLS); the extras
    // last.
    static void MySQLDSBuilder(
        AttributeMap &attributes, std::vector<TString> &parts, TPath *certificate, DriverLocatorFunction locator);

    // The database functions of the family's catalogue rows; each throws on failure.
    static void CreateDatabase(const AttributeMap &attributes);
    static void DropDatabase(const AttributeMap &attributes);

private:
    // Refuses a session left unencrypted though the attributes name an SSL mode.
    void RequireEncryptedSession(const AttributeMap &attributes);
    // Under an SSL mode, before the driver signs in: refuses a server whose greeting offers no TLS.
    static void RequireTlsOffer(const AttributeMap &attributes);
    // Turns NO_BACKSLASH_ESCAPES off for the session, whose literals the dialect escapes with
    // backslashes; refuses a session that keeps it.
    void KeepBackslashEscapes();

    TString m_connectionId;
    bool m_canCancel = false;
    TString m_guidPattern;
};
