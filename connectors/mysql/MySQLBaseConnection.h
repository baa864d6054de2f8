#pragma once

#include "connectors/frame/ConnectorConnection.h"
#include "connectors/mysql/MySQLBaseODBCProtocol.h"
#include "platform/corcore/VersionNumber.h"

#include <map>
#include <utility>
#include <vector>

// The connection the MySQL family shares (MySQL, Aurora, MariaDB, MemSQL, Google Cloud SQL): the
// capabilities, the connect sequence with its stale-link probe and its answer to servers that are
// too old, the temporary-table and DROP TABLE probes (cached per protocol group), server variables,
// the server's collations and the collation of created tables' columns, the MySQL ODBC driver
// choice, the keychain extractor and the pool's protocols closed on disconnect. Each connector
// supplies its display name, dialect and CloneImpl.
class MySQLBaseConnection : public ConnectorConnection
{
public:
    using Collations = std::vector<std::pair<TString, TString>>;

    // Among the installed "MySQL ODBC <version>…" drivers the newest Unicode one whose version is
    // not excluded (ANSI drivers and "…a" versions are never chosen); its version goes to version.
    // An empty name: none. The bitness: the attribute's ("32" or other) where other bitnesses can
    // run, else 64-bit; without the attribute the 64-bit driver wins unless 32-bit ones are
    // preferred.
    static ODBCProtocol::DriverMatch LocateDriver(
        VersionNumber &version, const std::vector<VersionNumber> &excluded, const AttributeMap &attributes);
    // The server refused the driver as unable to talk to it.
    static bool IsIncompatibleDriverError(const TString &message);
    // The driver name, native protocol and SSL settings never reach the keychain.
    static AttributeMap ExtractUnknownKeychainAttributes(AttributeMap &attributes);

    void Disconnect() override;
    void GetAllowableProtocolCustomizations(std::set<TString> &names) const override;
    VersionNumber GetMinimumSupportedVersion() const override;
    void SetAllowableCustomizations() override;
    TString GetTestV1TablePrefix() const override { return TString(); }
    // Each string column with the collation and character set the server has for it.
    void CreateTableImpl(const QualifiedName &name, const std::vector<MetadataRecord> &columns) override;
    using SQLConnection::CreateTableImpl;
    // Through the family's reader: from 5.0 on, ENUM columns of the database's tables are marked to
    // be cast to their local type (the list asked once per protocol group).
    void ReadMetadata(std::vector<MetadataRecord> &records) const override;
    // BIGINT UNSIGNED (precision above 19) as a real: its values do not fit 64 signed bits. A
    // string column of the relation's tables gets its own collation where the server reports one
    // (from 4.1 on), else its table's, else the server's.
    void PostProcessMetadata(std::vector<MetadataRecord> &records) const override;

    // The columns of a table this connection made ("show full columns from"): Field, Type,
    // Collation, Null.
    RefCntPtr<TupleSource> ShowFullColumns(const QualifiedName &table) const;

    virtual bool CanDropTables();
    virtual void CheckTempTableCapability(const ProtocolRef &protocol);

    // The connected driver's version; 0.0.0 without a protocol.
    VersionNumber GetDriverVersion() const;

    TString GetServerCollationName() const;
    // A table's collation by its leaf name from the information schema (from 5.0 on), asked once
    // per protocol group; the server's collation before 5.0, for a table the schema does not list
    // (not kept) and on a failure (logged).
    TString GetTableCollationName(const TString &table) const;
    // Each column's collation ("show full columns from"), asked once per protocol group; a
    // column without one maps to an empty text.
    void GetColumnCollations(const QualifiedName &table, std::map<TString, TString> &collations) const;
    const Collations &GetCollations();
    // The server's collation and character set for a column of the remote type that wants the
    // collation; two empty texts under a dialect older than 4.1.
    std::pair<TString, TString> ChooseMySQLCollation(int32_t remoteType, const Collation &collation);

protected:
    MySQLBaseConnection(const AttributeMap &attributes, const char16_t *classValue);
    // A clone asks the server again for its collations.
    MySQLBaseConnection(const MySQLBaseConnection &other);

    ProtocolRef ConnectImpl(bool reconnect) override;
    void RunConnectSteps(const ProtocolRef &protocol) override;
    // "show variables like '<name>'", the name one literal; the special value 1 of the type when
    // no row names it exactly.
    DataValue GetServerVariableImpl(const TString &name, DataType type) const override;
    void LoadDefaultCollation(const ProtocolRef &protocol, Collation &collation) override;
    // An index over a string column learns from the server whether the column is a BLOB or TEXT
    // (indexed by a prefix) and the width of a VARCHAR the records leave open.
    std::vector<FieldName> IndexTableImpl(const QualifiedName &table, const TString &indexName,
        const std::vector<MetadataRecord> &metadata, const std::vector<FieldName> &fields) override;

private:
    class MySQLBaseMetadataReader;

    // A failure of type 2 with a MySQL driver installed becomes the unsupported-version failure
    // of a class that declares a minimum version.
    void CheckVersionAfterFailure(const DataSourceException &failure) const;

    Collations m_collations;
    mutable TString m_serverCollationName;
};
