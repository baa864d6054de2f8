// The Oracle connection's writes: temporary-table names, indexes (a session's "#" table through a
// global temporary copy), bulk inserts and plans.
#include "connectors/oracle/OracleConnection.h"

#include "platform/cordata/BaseDialect.h"
#include "platform/cordata/IProtocol.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordata/ProtocolBase.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSink.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corsys/TFormatString.h"

namespace {

// Together with the protocol's GUID prefix this tells the tables of this session from others in
// IndexPrefixFor.
constexpr const char16_t *kSessionTablePrefix = u"#Corvane_";

} // namespace

QualifiedName OracleConnection::GenerateTempTableName(
    const TString &name, bool registerTable, const char16_t *schema) const
{
    // The base is told not to register, because its name is not the final one; the mangled name is
    // registered below.
    const QualifiedName generated = ConnectorConnection::GenerateTempTableName(name, false, schema);
    QualifiedName table = QualifiedName::ParseUnquoted(GetDialect()->MangleIdentifier(generated.GetLeafValue() + name));
    if (!registerTable)
        return table;
    // Only a name that is registered takes the schema; a null or empty schema adds nothing.
    if (schema && *schema)
        table.PushRoot(TString(schema));
    RegisterTempTable(table);
    return table;
}

void OracleConnection::RunStatement(const TString &statement) const
{
    // Its rows, if any, are not wanted.
    GetOpenProtocol().RunQuery(RawQuery(statement, true, false, false, true), {});
}

TString OracleConnection::IndexPrefixFor(const QualifiedName &table, const TString &givenPrefix) const
{
    const auto *protocol = dynamic_cast<const Protocol *>(&GetOpenProtocol());
    const TString sessionPrefix = TString(kSessionTablePrefix) + (protocol ? protocol->GetGUIDPrefix() : TString());
    const TString leaf = table.GetLeafValue();
    if (!leaf.startsWith(sessionPrefix))
        return givenPrefix;
    // With the GUID prefix AB, "#Corvane_AB42_x" gives "#Corvane_AB42i_" and "#Corvane_AB42" gives
    // "#Corvane_AB42_i".
    std::size_t end = sessionPrefix.size();
    while (end < leaf.size() && leaf[end] >= u'0' && leaf[end] <= u'9')
        ++end;
    const bool underscoreFollows = end < leaf.size() && leaf[end] == u'_';
    return leaf.left(end) + (underscoreFollows ? u"i_" : u"_i");
}

std::vector<FieldName> OracleConnection::IndexTableImpl(const QualifiedName &table, const TString &prefix,
    const std::vector<MetadataRecord> &columns, const std::vector<FieldName> &fields)
{
    // The prefix is mangled like a table name, so it keeps the dialect's length limit and holds no
    // double quote.
    const TString indexPrefix = MangleIdentifier(IndexPrefixFor(table, prefix));
    if (!table.GetLeafValue().startsWith(u"#"))
        return ConnectorConnection::IndexTableImpl(table, indexPrefix, columns, fields);

    // An index is made on an empty global temporary copy, which then takes the rows and the
    // table's name.
    const QualifiedName copy = ConnectorConnection::GenerateTempTableName(u"Temp", false, nullptr);
    const SQLDialect &dialect = *GetDialect();
    // ROWNUM <= 0 takes over the columns without a row. PRESERVE ROWS is needed because Oracle
    // commits at each DDL statement, and the rows inserted below would otherwise be gone at the
    // next one.
    RunStatement(TFormatString(u"CREATE GLOBAL TEMPORARY TABLE %1 ON COMMIT PRESERVE ROWS AS\nSELECT * FROM %2 WHERE "
                               u"ROWNUM <= 0")
                     .arg(dialect.QuoteQualifiedName(copy))
                     .arg(dialect.QuoteQualifiedName(table)));
    // The index has to come before the rows: Oracle refuses to create one on a global temporary
    // table that is already in use.
    const std::vector<FieldName> indexed = ConnectorConnection::IndexTableImpl(copy, indexPrefix, columns, fields);
    // No index was made, so the copy goes and the table stays with its rows.
    if (indexed.empty()) {
        DropTable(copy);
        return indexed;
    }
    RunStatement(TFormatString(u"INSERT INTO %1 SELECT * FROM %2")
                     .arg(dialect.QuoteQualifiedName(copy))
                     .arg(dialect.QuoteQualifiedName(table)));
    // The table has to be gone before the copy can take its name, and the copy has to hold the
    // rows before the table goes.
    DropTable(table);
    RunStatement(TFormatString(u"ALTER TABLE %1 RENAME TO %2")
                     .arg(dialect.QuoteQualifiedName(copy))
                     .arg(dialect.QuoteQualifiedName(table)));
    return indexed;
}

void OracleConnection::DropTable(const QualifiedName &name)
{
    // The name is taken off the protocol's list only after both statements have run, so an
    // exception from either leaves it registered.
    for (const TString &statement : GetDialect()->FormatDropTable(GetDialect()->QuoteQualifiedName(name)))
        RunStatement(statement);
    if (auto *protocol = dynamic_cast<ProtocolBase *>(&GetOpenProtocol()))
        protocol->RemoveTempTable(name.GetFullValue());
}

void OracleConnection::ExplainPlan(const RawQuery &query)
{
    ConnectorConnection::ExplainPlan(query);
    // EXPLAIN PLAN writes its rows to the plan table as ordinary changes, which open a
    // transaction; this ends it.
    RunStatement(u"COMMIT");
}
