#pragma once

#include "connectors/frame/ConnectorConnection.h"

#include <set>

class VersionNumber;

// The Oracle connector's connection over the OCI protocol: the Oracle dialect of the server's
// version, capabilities 79 and 354 by version, the server time from DUAL, and the collation of a
// comparison of implicit with national character set text. A stale link is probed with
// "SELECT 1 FROM DUAL" before the frame's connect sequence; a failure of that probe passes as it is.
class OracleConnection : public ConnectorConnection
{
public:
    explicit OracleConnection(const AttributeMap &attributes);
    OracleConnection(const OracleConnection &other) = default;

    // Oracle102Dialect from 10.2, Oracle10Dialect above 10g, else OracleDialect.
    static const BaseDialect *GetDialectForVersion(const VersionNumber &version);

    DataValue GetServerTime() const override;
    void GetAllowableProtocolCustomizations(std::set<TString> &names) const override;
    void PopulateCustomizations() override;
    void SetAllowableCustomizations() override;
    // A text of the database character set (charset 1) compared with one of another set takes
    // the other's collation.
    bool PreferRightCollation(const Collation &left, const Collation &right, const FieldName &field) const override;
    // A text whose collation names another character set than the wanted one becomes
    // RAWSQL_STR("TO_CHAR(%1)") into charset 1, else RAWSQL_STR("TO_NCHAR(%1)").
    RefCntPtr<const QueryExpression> CollateQueryExpr(
        RefCntPtr<const QueryExpression> expression, const Collation &collation) const override;

    // The table functions of the catalogue (routines whose return value is an unnamed TABLE) with
    // their arguments; a DataSourceException is logged and what was listed before it is kept.
    void EnumerateStoredProcsAndColumns(const AttributeMap &attributes, std::vector<QualifiedName> &procedures,
        ProcedureParameters &parameters) override;
    void EnumerateStoredProcColumns(
        const AttributeMap &attributes, const QualifiedName &procedure, std::vector<MetadataRecord> &records) override;
    // The query of ALL_PROCEDURES and ALL_ARGUMENTS for one routine, or every one when the name is
    // empty; functions too with includeFunctions. Nothing when the protocol lists no procedures.
    virtual void EnumerateStoredProcsAndColumnsImpl(const AttributeMap &attributes, const QualifiedName &procedure,
        std::vector<QualifiedName> &procedures, ProcedureParameters &parameters, bool includeFunctions);

    // The base's name with the requested name appended, mangled by the dialect; registered (under
    // the schema when one is given) on request.
    QualifiedName GenerateTempTableName(const TString &name, bool registerTable, const char16_t *schema) const override;
    // A session's "#" table is indexed through a global temporary copy that takes its rows and its
    // name; the copy swap has no rollback (see the source).
    std::vector<FieldName> IndexTableImpl(const QualifiedName &table, const TString &prefix,
        const std::vector<MetadataRecord> &columns, const std::vector<FieldName> &fields) override;
    // The base's plan, then COMMIT.
    void ExplainPlan(const RawQuery &query) override;
    // The dialect's statements that empty and drop the table; it leaves the session's temporary
    // tables.
    void DropTable(const QualifiedName &name) override;

protected:
    ProtocolRef ConnectImpl(bool reconnect) override;
    RefCntPtr<DataConnection> CloneImpl() const override;
    TString GetConnectDisplayName() const override { return TString(u"Oracle"); }
    TString FormatConnectLine() const override;
    const BaseDialect *GetDialectForServer(const VersionNumber &version) const override
    {
        return GetDialectForVersion(version);
    }
    // The protocol's dialect, capability 79, the probes of SELECT INTO and temporary tables, the
    // relation readied, and capability 354.
    void RunConnectSteps(const ProtocolRef &protocol) override;

private:
    // The index prefix of a table: for a table of this session ("#Corvane_" and the protocol's
    // GUID prefix) its leaf up to the digits after that prefix, with "i_" or "_i".
    TString IndexPrefixFor(const QualifiedName &table, const TString &givenPrefix) const;
    // Runs a statement through the open protocol; its rows are not read.
    void RunStatement(const TString &statement) const;
};
