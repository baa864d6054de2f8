/*
 * Gives SQL connections their shared behaviour on top of a protocol: reading tables and column
 * metadata, inserting rows, building indexes, writing statements and finding out what the server
 * can do. Most server work passes through GetOpenProtocol, which throws when there is no open
 * link, so callers need no check of their own. Metadata is read by a visitor that walks the
 * connection's relation and collects the columns of each part under local names. Capability checks
 * run trial statements on a generated table and record the answer for the connection and its
 * protocol group. Operations that need a particular server class are refused here with an
 * unsupported-operation exception.
 */
#include "platform/cordata/SQLConnection.h"

#include "platform/corcore/DataValueFormatter.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/BaseDialect.h"
#include "platform/cordata/ColumnDefinition.h"
#include "platform/cordata/IProtocol.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordata/ProtocolBase.h"
#include "platform/cordata/ProtocolState.h"
#include "platform/cordata/SQLQuery.h"
#include "platform/cordata/SQLStoredProcRelation.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSink.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corquery/QueryFunction.h"
#include "platform/corsys/TFormatString.h"

#include <atomic>
#include <chrono>
#include <random>

// The dialect may be null: quoting then falls back on QuotingDialect, while FormatSelect and
// ExplainPlan check that there is one.
SQLConnection::SQLConnection(const AttributeMap &attributes, const SQLDialect *startDialect, bool dialectCustomized)
    : DataConnection(attributes), m_dialect(startDialect), m_dialectCustomized(dialectCustomized)
{ }

// CloneImpl copies through this constructor. A member added to the class has to be listed here
// too, or clones start with its default value.
SQLConnection::SQLConnection(const SQLConnection &other)
    : DataConnection(other)
    , m_dialect(other.m_dialect)
    , m_dialectCustomized(other.m_dialectCustomized)
    , m_relation(other.m_relation)
    , m_relationNames(other.m_relationNames)
    , m_paramDS(other.m_paramDS)
    , m_relationDependencies(other.m_relationDependencies)
    , m_staleConnectionProbe(other.m_staleConnectionProbe)
{ }

void SQLConnection::SetDialect(const SQLDialect *dialect, int behavior)
{
    // A customised dialect is kept only when the caller asks for that; any other behavior replaces
    // it. The customised flag itself is unchanged, so a later call with KeepCustomizedDialect
    // still leaves the dialect alone.
    if (m_dialectCustomized && behavior == KeepCustomizedDialect)
        return;
    m_dialect = dialect;
}

void SQLConnection::SetAllowableCustomizations()
{
    AddAllowableCustomizationName(TString(DataConnectionCustomization::kUseNativeProtocol));
}

RefCntPtr<DataConnection> SQLConnection::CloneImpl() const
{
    return new SQLConnection(*this);
}

TString SQLConnection::GetIdentifierQuote() const
{
    return TString(u"\"");
}

SQLDialect SQLConnection::QuotingDialect() const
{
    // An empty quote or a single blank stands for a server without quoted identifiers, the way
    // ODBC drivers report it; the dialect then gets empty quotes on both sides.
    const TString quote = GetIdentifierQuote();
    if (quote.isEmpty() || quote == u" ")
        return SQLDialect(GetClass(), VersionNumber(), TString(), TString());
    // The closing quote of a pair ("[" opens, "]" closes); for most servers both are the same.
    return SQLDialect(GetClass(), VersionNumber(), quote, quote == u"[" ? TString(u"]") : quote);
}

TString SQLConnection::QuoteIdentifier(const TString &name) const
{
    return m_dialect ? m_dialect->QuoteIdentifier(name) : QuotingDialect().QuoteIdentifier(name);
}

TString SQLConnection::QuoteQualifiedName(const QualifiedName &name) const
{
    return m_dialect ? m_dialect->QuoteQualifiedName(name) : QuotingDialect().QuoteQualifiedName(name);
}

RefCntPtr<TupleSource> SQLConnection::ReadTable(const QualifiedName &table)
{
    // The name is quoted part by part through the dialect, so names with blanks or reserved words
    // can be read too.
    return ReadQuery(TString(u"SELECT * FROM ") + QuoteQualifiedName(table));
}

RefCntPtr<TupleSource> SQLConnection::ReadQuery(const TString &sql)
{
    return GetOpenProtocol().RunQuery(RawQuery(sql, QC_DATA, false, false, false, true), {});
}

IProtocol &SQLConnection::GetOpenProtocol() const
{
    // A federated root is connected without a protocol of its own.
    if (!IsConnected() || !GetProtocol())
        throw DataSourceException(
            TFormatString(u"The connection %1 is not open.").arg(GetName()), DataSourceExceptionTypes::kGeneral);
    return *GetProtocol();
}

const SQLConnection &SQLConnection::GetReadingConnection(const SQLRelation &) const
{
    // The metadata reader asks here for the connection of each table or query relation and does
    // not use its own directly, so the choice can depend on the relation. This answer ignores it.
    return *this;
}

void SQLConnection::ReadMetadata(std::vector<MetadataRecord> &records) const
{
    // A new reader for each call: it remembers the local names already given, and names left from
    // an earlier read would add needless suffixes. Post-processing comes last and sees the
    // complete list.
    MetadataRelationReader reader(*this, records);
    ReadMetadataImpl(records, reader);
    PostProcessMetadata(records);
}

void SQLConnection::PostProcessMetadata(std::vector<MetadataRecord> &) const
{ }

void SQLConnection::ReadMetadataImpl(std::vector<MetadataRecord> &records, MetadataRelationReader &reader) const
{
    if (!m_relation)
        throw DataSourceException(
            TFormatString(u"The connection %1 reads no relation.").arg(GetName()), DataSourceExceptionTypes::kGeneral);
    // The reader appends to this same vector, so it is emptied before the visit. A connection
    // without a relation has thrown by now and leaves the caller's list as it was.
    records.clear();
    m_relation->Accept(reader);
}

SQLConnection::MetadataRelationReader::MetadataRelationReader(
    const SQLConnection &connection, std::vector<MetadataRecord> &records)
    : m_connection(connection), m_records(records)
{ }

void SQLConnection::MetadataRelationReader::VisitSQLJoinRelation(const SQLJoinRelation &relation)
{
    // The order of the children matters: on a name clash the column read first keeps its plain
    // name and the later one gets the suffix. The join's conditions are not needed for the
    // columns.
    for (const RefCntPtr<SQLRelation> &child : relation.GetChildren())
        child->Accept(*this);
}

void SQLConnection::MetadataRelationReader::VisitSQLSubqueryRelation(const SQLSubqueryRelation &relation)
{
    // A subquery relation comes in two forms: with a subquery object, which ReadSubquery turns
    // into a statement, or with SQL text, which is sent as it stands.
    if (const RefCntPtr<SQLSubquery> &subquery = relation.GetSubquery()) {
        ReadSubquery(*subquery);
        return;
    }
    std::vector<MetadataRecord> columns;
    m_connection.GetReadingConnection(relation).GetOpenProtocol().ReadMetadata(
        RawQuery(relation.GetSQL(), QC_DATA, false, false, false, true), columns);
    AddColumns(relation, std::move(columns));
}

void SQLConnection::MetadataRelationReader::ReadSubquery(const SQLSubquery &subquery)
{
    // One level is accepted. The cast gives null for a missing source, a table or a join, and the
    // second test refuses a query that itself holds a subquery object.
    const auto *query = dynamic_cast<const SQLSubqueryRelation *>(subquery.GetFrom().get());
    if (!query || query->GetSubquery())
        throw DataSourceException(TString(u"Only a query of the connection's own SQL is read as a subquery."),
            DataSourceExceptionTypes::kGeneral);
    const SQLConnection &reading = m_connection.GetReadingConnection(*query);
    const SQLDialect &dialect = *reading.GetDialect();
    // The query becomes a derived table: the SQL "SELECT a FROM t" in a subquery named q is passed
    // as "(SELECT a FROM t)" with the alias q, and all its columns are selected. The dialect of
    // the reading connection writes it, since that connection runs it.
    const TString from = dialect.FormatFromClause(u"(" + query->GetSQL() + u")", subquery.GetName().GetLeafValue());
    const TString statement = dialect.FormatSelect(
        u"*", from.c_str(), nullptr, nullptr, nullptr, nullptr, SQL::SelectTop::kNoLimit, ST_RECORDS);
    std::vector<MetadataRecord> columns;
    reading.GetOpenProtocol().ReadMetadata(RawQuery(statement, QC_DATA, false, false, false, true), columns);
    // The columns get the inner query relation as their parent; the subquery's own name serves as
    // the alias in the statement.
    AddColumns(*query, std::move(columns));
}

void SQLConnection::MetadataRelationReader::VisitSQLTableRelation(const SQLTableRelation &relation)
{
    std::vector<MetadataRecord> columns;
    m_connection.GetReadingConnection(relation).GetOpenProtocol().ReadMetadata(
        AttributeMap{{TString(DataConnectionAttrs::attrTablename), relation.GetTableName().GetFullValue()}}, columns);
    // A missing table lists no columns; reading it would fail later and less clearly.
    if (columns.empty())
        throw DataSourceException(TFormatString(u"The table %1 of the relation %2 has no columns or does not exist.")
                                      .arg(relation.GetTableName().GetFullValue())
                                      .arg(relation.GetName()),
            DataSourceExceptionTypes::kGeneral);
    AddColumns(relation, std::move(columns));
}

void SQLConnection::MetadataRelationReader::AddColumns(const SQLRelation &relation, std::vector<MetadataRecord> columns)
{
    const QualifiedName parent({relation.GetName()});
    for (MetadataRecord &column : columns) {
        column.SetParentName(parent);
        TString localName = column.GetRemoteName();
        // Names are compared across all relations read so far. If Orders and Customers both have a
        // column id, the first stays "id" and the second becomes "id (Customers)". The remote name
        // is unchanged, so the server's column can still be addressed.
        if (m_localNames.count(QualifiedName({localName})))
            localName += u" (" + relation.GetName() + u")";
        column.SetLocalName(QualifiedName({localName}));
        // Entered before the record is moved into the result, because the moved-from record no
        // longer has a dependable name.
        m_localNames.insert(column.GetLocalName());
        m_records.push_back(std::move(column));
    }
}

void SQLConnection::MetadataRelationReader::ReadMetadataThroughProtocol(const SQLConnection &connection,
    const AttributeMap &attributes, std::vector<MetadataRecord> &records, IProtocol *protocol)
{
    // The protocol is chosen in three steps: the one passed in, then the connection's own if it is
    // connected, then one borrowed for this single read.
    if (!protocol && connection.IsConnected())
        protocol = connection.GetProtocolIfAvailable();
    if (protocol) {
        protocol->ReadMetadata(attributes, records);
        return;
    }
    std::uint32_t protocolId = 0;
    // Held in a local variable so that the borrowed protocol stays referenced until the read has
    // ended, also when the read throws.
    const ProtocolRef borrowed = DataConnection::BorrowProtocol(connection.GetConnectionAttributes(), protocolId);
    borrowed->ReadMetadata(attributes, records);
}

void SQLConnection::MetadataRelationReader::PreprocessDataSourceException(DataSourceException &failure) const
{
    // A name already set is kept: it may be that of the connection where the failure arose, which
    // says more than the name of the one reading the whole relation.
    if (failure.GetConnectionName().isEmpty())
        failure.SetConnectionName(m_connection.GetName());
}

namespace {

// CAP_CREATE_TEMP_TABLES and the capability of SELECT INTO a new table.
constexpr int kCapabilityCreateTempTables = 14;
constexpr int kCapabilitySelectInto = 26;

// Declared as not returning, so that methods with a result, such as FormatQueryExpression, can
// consist of this call alone. The connection's name goes into the exception so that a handler can
// tell which connection refused.
[[noreturn]] void RefuseSQLConnectionOperation(const SQLConnection &connection, const char16_t *operation)
{
    DataSourceException refused(
        TFormatString(u"The connection class %1 does not support %2.").arg(connection.GetClass()).arg(operation),
        DataSourceExceptionTypes::kUnsupportedOperation);
    refused.SetConnectionName(connection.GetName());
    throw refused;
}

} // namespace

void SQLConnection::LoadMetadata(std::list<MetadataRecord> &records)
{
    // Read into a separate vector first: if reading throws, the caller's list still has its former
    // content.
    std::vector<MetadataRecord> read;
    ReadMetadata(read);
    records.assign(read.begin(), read.end());
}

TString SQLConnection::FormatFromClause(const TString &table, const TString &alias) const
{
    return GetDialect()->FormatFromClause(table, alias);
}

bool SQLConnection::UpdateTableAlias(const TString &, const TString &)
{
    return false;
}

void SQLConnection::DropTable(const QualifiedName &)
{
    RefuseSQLConnectionOperation(*this, u"temporary tables");
}

TString SQLConnection::FormatQueryExpression(RefCntPtr<const QueryExpression>, bool, RefCntPtr<ProtocolState>) const
{
    RefuseSQLConnectionOperation(*this, u"formatting query expressions");
}

void SQLConnection::FormatQueryFunction(SQLQuery &, RefCntPtr<QueryFunction>, const QueryTableSpace &,
    RefCntPtr<ProtocolState>, const QualifiedName &) const
{
    RefuseSQLConnectionOperation(*this, u"formatting query functions");
}

DataValue SQLConnection::ComputeServerTime(const char16_t *fromClause) const
{
    // Never GetServerTime: the classes whose GetServerTime names its from-clause call this.
    const ProtocolRef &protocol = GetProtocol();
    // Without a from-clause or a protocol there is nothing to ask, and the base class answers. A
    // failure of the query itself is not caught here and reaches the caller.
    if (!fromClause || !protocol)
        return DataConnection::GetServerTime();
    MetadataRecord column(MetadataRecordClass::Column, TString(u"COL"), 135, DT_DATETIME);
    column.SetOrdinal(0);
    const RefCntPtr<TupleSource> rows = protocol->RunQuery(
        RawQuery(TString(u"SELECT CURRENT_TIMESTAMP AS COL FROM ") + fromClause, false, false, false, true), {column});
    // The first row with an ordinary datetime wins; special values and values of another type are
    // passed over. If no row qualifies, the base class's time is used.
    while (rows && rows->HasMoreTuples()) {
        const DataValue value = rows->NextTuple()->GetDataValue(0);
        if (value.GetDataType() == DT_DATETIME && !value.IsSpecial())
            return value;
    }
    return DataConnection::GetServerTime();
}

void SQLConnection::CreateTableImpl(const QualifiedName &, const LiteralQuery &, const std::vector<MetadataRecord> &)
{
    RefuseSQLConnectionOperation(*this, u"temporary tables");
}

void SQLConnection::CreateTableImpl(const QualifiedName &, const std::vector<MetadataRecord> &)
{
    RefuseSQLConnectionOperation(*this, u"temporary tables");
}

void SQLConnection::InsertDataImpl(const QualifiedName &name, const std::vector<MetadataRecord> &columns,
    RefCntPtr<TupleSource> rows, const AttributeMap &attributes)
{
    COR_CHECK(rows);
    IProtocol &protocol = GetOpenProtocol();
    RefCntPtr<TupleSink> sink = protocol.MakeDataInserter(name, columns, rows);
    // An inserter is required in both modes, so a protocol without one is refused before a
    // transaction has been opened.
    if (!sink)
        RefuseSQLConnectionOperation(*this, u"inserting rows");
    // Unless the attribute asks for a transaction, the sink pulls all rows by itself and no
    // transaction is begun or committed here. The row source is handed over and must not be used
    // afterwards.
    if (LookupString(attributes, Protocol::attrTransaction) != DataConnectionAttrs::valueYesAttr) {
        sink->Pull(std::move(rows));
        return;
    }
    bool limited = false;
    // The limit holds only if the text is a whole number of at least 0. Missing text, "abc" or
    // "-5" means no limit: all rows go in one transaction. With "0" the time is up at once, so
    // each row is committed on its own.
    const int maxMilliseconds = LookupString(attributes, Protocol::attrTxnMaxMsec).trimmed().toInt(&limited);
    limited = limited && maxMilliseconds >= 0;
    // A failed rollback is logged and not thrown, so that the caller gets the failure that stopped
    // the insertion and not the one that followed it.
    const auto rollBack = [&protocol] {
        try {
            protocol.RollbackTransaction();
        } catch (const CorvaneException &rollbackFailure) {
            LogMessage(TLog::Warning,
                TString(u"SQLConnection::InsertDataImpl: the transaction could not be rolled back: ") +
                    rollbackFailure.GetConcatenatedMessages());
        }
    };
    // Rows of the transactions committed so far: a refusal's row counts from the first row after
    // them, where its inserter began.
    std::uint64_t committedRows = 0;
    std::uint64_t transactionRows = 0;
    // Begun outside the try block: if this first begin fails, there is no transaction to roll
    // back.
    protocol.BeginTransaction();
    try {
        auto started = std::chrono::steady_clock::now();
        while (rows->HasMoreTuples()) {
            RefCntPtr<Tuple> row = rows->NextTuple();
            COR_CHECK(row);
            sink->AddTuple(std::move(row));
            ++transactionRows;
            // The time is checked between rows, so one slow row can exceed the limit. After the
            // last row no new transaction is opened; the commit below the loop takes the
            // remainder.
            if (!limited || std::chrono::steady_clock::now() - started < std::chrono::milliseconds(maxMilliseconds) ||
                !rows->HasMoreTuples())
                continue;
            // The transaction has run its time: its rows are committed and the next one starts.
            sink->Finish();
            // The sink is finished first, so that whatever it still has to write belongs to the
            // transaction being committed.
            protocol.CommitTransaction();
            // Counted only after the commit has returned: if it throws, these rows are not
            // reported as staying inserted.
            committedRows += transactionRows;
            transactionRows = 0;
            protocol.BeginTransaction();
            // Each transaction gets its own inserter, which goes on from where the row source now
            // stands. The clock restarts only once it is ready.
            sink = protocol.MakeDataInserter(name, columns, rows);
            COR_CHECK(sink);
            started = std::chrono::steady_clock::now();
        }
        sink->Finish();
        protocol.CommitTransaction();
    } catch (CorvaneException &failure) {
        rollBack();
        // A refusal counts rows from the start of its own inserter. If 500 rows were committed and
        // the third row after them fails, the refusal speaks of row 3; the added message says that
        // counting starts at row 501 and that 500 rows stay.
        if (committedRows > 0)
            failure.StackMessage(TFormatString(u"Rows count from row %1 of the insertion, where the transaction "
                                               u"that was rolled back began; the %2 rows before it stay inserted.")
                                     .arg(TString::number(static_cast<unsigned long long>(committedRows + 1)))
                                     .arg(TString::number(static_cast<unsigned long long>(committedRows))));
        // Rethrows the caught object itself, with the stacked message and its original type.
        throw;
    } catch (...) {
        rollBack();
        throw;
    }
}

std::vector<FieldName> SQLConnection::IndexTableImpl(const QualifiedName &table, const TString &indexName,
    const std::vector<MetadataRecord> &metadata, const std::vector<FieldName> &fields)
{
    // The search below looks at the first field, so an empty list has to leave before it. No
    // statement is sent and nothing is reported as indexed.
    if (fields.empty())
        return fields;
    // One column: the dialect writes the statement from the column's record (a prefix length for a
    // long text, say).
    const auto record = std::find_if(metadata.begin(), metadata.end(),
        [&fields](const MetadataRecord &each) { return each.GetRemoteName() == fields.front().GetLeafValue(); });
    // A single field whose record is not in the metadata takes the general way below, which needs
    // nothing but names.
    if (fields.size() == 1 && record != metadata.end()) {
        const SQL::ColumnDefinition column = AsSQLColumnDefinition(*record);
        GetOpenProtocol().RunQuery(RawQuery(GetDialect()->FormatCreateIndex(QualifiedName({indexName}), table, column),
                                       QC_DATA, true, false, false, true),
            {});
        return fields;
    }
    TString columns;
    for (const FieldName &field : fields) {
        if (!columns.empty())
            columns += u", ";
        columns += QuoteIdentifier(field.GetLeafValue());
    }
    // For the fields a and b of table T and an index I, with double quotes, this gives CREATE
    // INDEX "I" ON "T" ("a", "b"). The order of the fields is the order of the columns in the
    // index.
    GetOpenProtocol().RunQuery(RawQuery(TString(u"CREATE INDEX ") + QuoteIdentifier(indexName) + u" ON " +
                                       QuoteQualifiedName(table) + u" (" + columns + u")",
                                   QC_DATA, true, false, false, true),
        {});
    return fields;
}

void SQLConnection::PrepareStoredProcRelationImpl()
{
    RefuseSQLConnectionOperation(*this, u"stored procedures");
}

RefCntPtr<SQLRelation> SQLConnection::PrepareRelation()
{
    // The cast also fails for a null relation, which is then returned as null. GetRelation is
    // asked again after the preparation, so a relation that the preparation puts in place is the
    // one returned.
    if (dynamic_cast<const SQLStoredProcRelation *>(GetRelation().get()))
        PrepareStoredProcRelationImpl();
    return GetRelation();
}

TString SQLConnection::FormatSelect(const TString &selectList, const TString *from, const TString *where,
    const TString *groupBy, const TString *having, const TString *orderBy, float top, int topUnits) const
{
    // A null clause stays null, which tells the dialect to leave it out. The pointers refer to the
    // caller's strings, which outlive the call.
    const auto text = [](const TString *clause) { return clause ? clause->c_str() : nullptr; };
    COR_CHECK(GetDialect() != nullptr);
    return GetDialect()->FormatSelect(selectList.c_str(), text(from), text(where), text(groupBy), text(having),
        text(orderBy), top, static_cast<SortUnits>(topUnits));
}

SQL::ColumnDefinition SQLConnection::AsSQLColumnDefinition(const MetadataRecord &record)
{
    SQL::ColumnDefinition column;
    // The definition describes the server's column, so it takes the remote name and not the local
    // one, which may have a suffix from AddColumns. The server's type and the local data type are
    // both kept.
    column.name = record.GetRemoteName();
    column.oleDbType = record.GetRemoteType();
    column.dataType = record.GetLocalType();
    // A record without a width leaves the length unset, so that no limit is invented for the
    // column.
    if (record.HasWidth())
        column.length = record.GetWidth();
    for (const auto &[name, value] : record.GetAttributes())
        column.attributes[name] = value;
    return column;
}

std::vector<SQL::ColumnDefinition> SQLConnection::AsSQLColumnDefinitions(const std::vector<MetadataRecord> &records)
{
    std::vector<SQL::ColumnDefinition> columns;
    columns.reserve(records.size());
    for (const MetadataRecord &record : records)
        columns.push_back(AsSQLColumnDefinition(record));
    return columns;
}

std::vector<FieldName> SQLConnection::IndexTable(
    const QualifiedName &table, const std::vector<MetadataRecord> &metadata, const std::vector<FieldName> &fields)
{
    // The generator serves for a name that is new in this process, and the leaf alone is used. It
    // is not registered, since the name belongs to an index and not to a temporary table.
    return IndexTableImpl(
        table, GenerateTempTableName(TString(u"Index"), false, nullptr).GetLeafValue(), metadata, fields);
}

bool SQLConnection::CanJoinRemotely(const DataConnection &other) const
{
    // The same object needs no comparison; two separate connections qualify if their attributes
    // match by the protocol's rule.
    return &other == this || Protocol::MatchesConnection(GetConnectionAttributes(), other.GetConnectionAttributes());
}

void SQLConnection::EnumerateStoredProcs(const AttributeMap &, std::vector<QualifiedName> &, bool)
{ }

void SQLConnection::EnumerateStoredProcColumns(
    const AttributeMap &attributes, const QualifiedName &procedure, std::vector<MetadataRecord> &records)
{
    GetOpenProtocol().EnumerateStoredProcColumns(attributes, procedure, records);
}

std::vector<TString> SQLConnection::FormatSelectInto(const TString &selectList, const std::vector<TString> &,
    const TString *from, const TString *where, const TString *groupBy, const TString *having, const TString *orderBy,
    float top, int, const QualifiedName *target) const
{
    // A top of -1 means no limit. Any other value is refused, since the text built here has no
    // place for a limit and would otherwise return too many rows without notice.
    if (top != -1)
        RefuseSQLConnectionOperation(*this, u"row limits");
    TString statement;
    // With a target "X", the select list a and the source t, the text is CREATE TEMPORARY TABLE
    // "X" AS, then SELECT a, then FROM t, each on its own line. A null target leaves the plain
    // SELECT.
    if (target)
        statement += TString(u"CREATE TEMPORARY TABLE ") + QuoteQualifiedName(*target) + u" AS\n";
    statement += TString(u"SELECT ") + (selectList.empty() ? TString(u"*") : selectList);
    const std::pair<const char16_t *, const TString *> clauses[] = {{u"\nFROM ", from}, {u"\nWHERE ", where},
        {u"\nGROUP BY ", groupBy}, {u"\nHAVING ", having}, {u"\nORDER BY ", orderBy}};
    // The table keeps the clauses in the order SQL requires. A clause is left out only when its
    // pointer is null; empty text would still write its keyword, so callers pass null for "none".
    for (const auto &[keyword, clause] : clauses) {
        if (clause)
            statement += keyword + *clause;
    }
    return {statement};
}

QualifiedName SQLConnection::GenerateTempTableName(
    const TString &prefix, bool registerTable, const char16_t *schema) const
{
    // A name no user's table has: probes drop tables of these names, so a plain counter will not do.
    static const TString processToken = [] {
        std::random_device source;
        // Two 32-bit draws make one 64-bit number in hexadecimal. The cast comes before the shift,
        // so the high half is not lost: halves 1 and 2 give "100000002". It is drawn once and
        // stays the same for the process.
        return TString::number(static_cast<unsigned long long>(source()) << 32 | source(), 16);
    }();
    static std::atomic<unsigned long long> nextNumber{1};
    // The token separates processes and the counter separates calls, also from several threads.
    // With the token above, the first call with the prefix "CheckTemp" gives
    // "CheckTemp_100000002_1".
    const TString leaf = prefix + u"_" + processToken + u"_" + TString::number(nextNumber.fetch_add(1));
    QualifiedName name({leaf});
    if (schema && *schema)
        name.PushRoot(TString(schema));
    // Registered after the schema is added, so that the protocol records the full name. This step
    // needs an open connection; a call that does not register needs none.
    if (registerTable)
        RegisterTempTable(name);
    return name;
}

void SQLConnection::RegisterTempTable(const QualifiedName &name) const
{
    auto *protocol = dynamic_cast<ProtocolBase *>(&GetOpenProtocol());
    // The list of temporary tables belongs to ProtocolBase, so registering demands a protocol
    // derived from it.
    COR_CHECK(protocol != nullptr);
    protocol->AddTempTable(name.GetFullValue());
}

void SQLConnection::EnumerateStoredProcsAndColumns(
    const AttributeMap &, std::vector<QualifiedName> &, ProcedureParameters &)
{ }

void SQLConnection::ExplainPlan(const RawQuery &query)
{
    COR_CHECK(GetDialect() != nullptr);
    IProtocol &protocol = GetOpenProtocol();
    // The dialect may need several statements for one plan; they run in its order on the same
    // protocol, and their rows are not read here.
    for (const TString &statement : GetDialect()->FormatExplainPlan(query.GetQueryString()))
        protocol.RunQuery(RawQuery(statement, QC_DATA, true, false, false, true), {});
}

void SQLConnection::CloseStaleConnection(const TString &probeStatement)
{
    // Remembered even when there is no protocol to test now, and carried over to clones. Empty
    // text clears the remembered probe and tests nothing.
    m_staleConnectionProbe = probeStatement;
    const ProtocolRef &protocol = GetProtocol();
    if (!protocol || probeStatement.empty())
        return;
    try {
        // Any failure of the probe counts as a stale link: it is logged, the protocol is dropped
        // and the caller sees no exception.
        protocol->RunQuery(RawQuery(probeStatement, QC_PROBE, true, false, false, true), {});
    } catch (const CorvaneException &failure) {
        LogMessage(TLog::Warning,
            TString(u"SQLConnection::CloseStaleConnection: the link failed its probe and is closed: ") +
                failure.GetConcatenatedMessages());
        DropProtocol();
    }
}

bool SQLConnection::RunCapabilityProbe(const std::vector<TString> &statements, const TString &cleanUp)
{
    IProtocol &protocol = GetOpenProtocol();
    try {
        for (const TString &statement : statements)
            protocol.RunQuery(RawQuery(statement, QC_PROBE, true, false, false, true), {});
    } catch (const DataSourceException &refused) {
        // A lost link says nothing about the capability. It is passed on, so that ProbeCapability
        // does not record "not supported" for a server that gave no answer.
        if (refused.GetType() == DataSourceExceptionTypes::kLinkFailure)
            throw;
        LogMessage(TLog::Information,
            TString(u"SQLConnection: the server refused a probe: ") + refused.GetConcatenatedMessages());
        return false;
    }
    // A separate block from the statements above: by now they have succeeded and the capability is
    // shown, so a table that cannot be dropped is logged without changing the answer.
    try {
        protocol.RunQuery(RawQuery(cleanUp, QC_PROBE, true, false, false, true), {});
    } catch (const DataSourceException &failure) {
        if (failure.GetType() == DataSourceExceptionTypes::kLinkFailure)
            throw;
        LogMessage(TLog::Warning,
            TString(u"SQLConnection: a probe's table could not be dropped: ") + failure.GetConcatenatedMessages());
    }
    return true;
}

void SQLConnection::ProbeCapability(int capability, const TString &tablePrefix,
    const std::function<std::vector<TString>(const QualifiedName &)> &statementsFor)
{
    const IProtocol &protocol = GetOpenProtocol();
    // An answer already known for the protocol group is copied to this connection and no statement
    // is sent to the server.
    if (IsProtocolGroupCapabilityDefined(protocol, capability)) {
        SetCapability(capability, HasProtocolGroupCapability(protocol, capability));
        return;
    }
    const QualifiedName table = GenerateTempTableName(tablePrefix, false, nullptr);
    // The statements are built as an argument, outside the probe's try block, so a refusal by the
    // formatting method reaches the caller and is not taken for an answer of the server.
    const bool supported =
        RunCapabilityProbe(statementsFor(table), TString(u"DROP TABLE ") + QuoteQualifiedName(table));
    SetCapability(capability, supported);
    // Stored for the group as well, so the next connection of it takes the short way above. Both
    // stores are reached only when the probe gave a yes or no.
    SetProtocolGroupCapability(protocol, capability, supported);
}

void SQLConnection::CheckCreateTempTableCapability()
{
    ProbeCapability(kCapabilityCreateTempTables, TString(u"CheckTemp"), [this](const QualifiedName &table) {
        return std::vector<TString>{
            TString(u"CREATE TEMPORARY TABLE ") + QuoteQualifiedName(table) + u" (COL INTEGER)"};
    });
}

void SQLConnection::CheckSelectIntoCapability(const std::vector<TString> &columns, const TString &source)
{
    TString selectList;
    // The column texts are joined as they come, without quoting: a and b give "a, b". Callers
    // therefore pass them ready for a statement.
    for (const TString &column : columns)
        selectList += (selectList.empty() ? TString() : TString(u", ")) + column;
    ProbeCapability(kCapabilitySelectInto, TString(u"CheckInto"), [&](const QualifiedName &table) {
        // The limit is passed as -1 because FormatSelectInto here refuses any other value.
        return FormatSelectInto(selectList, columns, &source, nullptr, nullptr, nullptr, nullptr, -1, 1, &table);
    });
}

void SQLConnection::AddInsertDataErrorDetails(
    DataSourceException &failure, const QualifiedName &table, std::uint64_t rowCount, const Tuple *lastTuple)
{
    constexpr std::size_t kShownValueLength = 200;
    TString details = TFormatString(u"Inserting %1 rows into %2 failed.")
                          .arg(TString::number(static_cast<unsigned long long>(rowCount)))
                          .arg(table.GetFullValue());
    if (lastTuple) {
        TString values;
        for (std::size_t column = 0; column < lastTuple->GetValueCount(); ++column) {
            TString value = DataValueFormatter::Format(lastTuple->GetDataValue(column));
            // Long values are cut to keep the message readable: 250 characters become the first
            // 200 and "...", while a value of exactly 200 is shown whole.
            if (value.size() > kShownValueLength)
                value = value.mid(0, kShownValueLength) + u"...";
            values += (column == 0 ? u"" : u", ") + value;
        }
        details += TString(u" The last row read: (") + values + u").";
    }
    // The details are added to the caller's exception, which is not thrown here; the caller has to
    // rethrow it. Without a last tuple the message has only the row count and the table.
    failure.StackMessage(details);
}
