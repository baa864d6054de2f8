// The SQL Server connection's stored procedures and parameters (INFORMATION_SCHEMA, else the
// platform's catalogue calls) and the collations it gives string columns after reading metadata.
#include "connectors/sqlserver/SQLServerConnection.h"

#include "connectors/sqlserver/SQLServerDialect.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/IProtocol.h"
#include "platform/cordata/QueryCacheService.h"
#include "platform/cordata/SQLRelation.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corquery/MetadataRecordAttributes.h"
#include "platform/corsys/TFormatString.h"

#include <chrono>
#include <cmath>
#include <map>

namespace {

// Routines without their own catalogue path (the query and its fallback do not run).
constexpr int kNoInformationSchemaRoutines = 265;
constexpr int kHideSysSchema = 266;
constexpr int kNoDatabasePrefix = 268;
constexpr const char16_t *kDatabaseCollationKey = u"SQL Server Database Collation";

// The diagram procedures the server installs; listed in no schema.
const std::set<TString> s_hiddenSystemProcedures{u"sp_alterdiagram", u"sp_creatediagram", u"sp_dropdiagram",
    u"sp_helpdiagramdefinition", u"sp_helpdiagrams", u"sp_renamediagram", u"sp_upgraddiagrams"};

// Looks at the routine's own name and not its schema, so sp_helpdiagrams is hidden under dbo and
// under other schemas alike.
bool IsHidden(const QualifiedName &name)
{
    return s_hiddenSystemProcedures.count(name.GetLeafValue()) > 0;
}

// Rebuilds the list without the hidden routines, keeping the order of the rest. With a parameter
// map given, the hidden routines' entries are erased too, so that neither output mentions them.
void HideSystemStoredProcs(
    std::vector<QualifiedName> &procedures, SQLServerConnection::ProcedureParameters *parameters = nullptr)
{
    std::vector<QualifiedName> visible;
    for (QualifiedName &name : procedures) {
        if (!IsHidden(name))
            visible.push_back(std::move(name));
        else if (parameters)
            parameters->erase(name);
    }
    procedures = std::move(visible);
}

// A literal of the text as the server reads it: always N'…', so that non-ASCII text arrives whole,
// every single quote doubled (a NUL is refused).
TString NationalLiteral(const TString &text)
{
    const TString literal = SQLServerDialect::Singleton()->QuoteStringLiteral(text);
    // A literal without the prefix begins with its quote, so a text that itself starts with N is
    // not mistaken: 'North' becomes N'North'.
    return literal.startsWith(u"N") ? literal : TString(u"N") + literal;
}

TString Text(const DataValue &value)
{
    // GetString is asked only of ordinary values; NULL becomes an empty text.
    return value.IsSpecial() ? TString() : value.GetString();
}

// Decimal digits of a binary precision: 53 bits hold 15 digits, 24 bits 6.
std::int64_t DecimalDigitsOfBits(std::int64_t bits)
{
    // Outside this range the value is passed through. 1024 bits would overflow a double in ldexp
    // to infinity, and zero or negative bits would ask for the logarithm of zero or less.
    if (bits < 1 || bits > 1023)
        return bits;
    // The largest number of that many bits, counted in full decimal digits: for 53 bits log10(2^53
    // - 1) is about 15.95, cut to 15.
    return static_cast<std::int64_t>(std::floor(std::log10(std::ldexp(1.0, static_cast<int>(bits)) - 1.0)));
}

// The result flag outranks the mode. The mode is compared in upper case, and anything but IN and
// OUT, an absent mode included, counts as input-output.
const char16_t *ParameterKind(bool isResult, const TString &mode)
{
    if (isResult)
        return SQLStoredProcedureConstants::sReturnValue;
    const TString upper = mode.toUpper();
    if (upper == u"IN")
        return SQLStoredProcedureConstants::sParamTypeInput;
    if (upper == u"OUT")
        return SQLStoredProcedureConstants::sParamTypeOutput;
    return SQLStoredProcedureConstants::sParamTypeInputOutput;
}

// One row of the query: schema, routine, ordinal, is-result, name, type, mode, precision, scale,
// radix, datetime precision, length.
MetadataRecord ParameterRecord(const Tuple &row, const QualifiedName &routine)
{
    const auto value = [&row](std::size_t column) -> const DataValue & { return row.GetDataValue(column); };
    const bool isResult = Text(value(3)).EqualsNoCase(u"YES");
    TString name = Text(value(4));
    if (name.empty())
        name = isResult ? TString(u"@RETURN_VALUE") : routine.GetLeafValue();

    MetadataRecord record(MetadataRecordClass::Column, name, 0, DT_UNKNOWN);
    // The alias drops the leading @: a parameter @id gets the alias id.
    record.SetRemoteAlias(name.startsWith(u"@") ? name.mid(1) : name);
    record.SetOrdinal(static_cast<std::int32_t>(value(2).GetInt()));
    const auto [remoteType, localType] =
        SQLServerIdentifier::GetInstance().ColumnTypeToEquivalentCorvaneTypes(Text(value(5)));
    record.SetRemoteType(remoteType);
    record.SetLocalType(localType);

    if (!value(7).IsSpecial()) {
        std::int64_t precision = value(7).GetInt();
        // Radix 2 means the precision is counted in bits: a precision of 53 becomes 15, while a
        // precision of 18 with radix 10 stays 18.
        if (!value(9).IsSpecial() && value(9).GetInt() == 2)
            precision = DecimalDigitsOfBits(precision);
        if (precision != 0)
            record.SetPrecision(static_cast<std::int32_t>(std::clamp<std::int64_t>(precision, 0, 255)));
    }
    // Comes after the numeric precision and replaces it if a row has both. Here 0 is recorded too,
    // as for a datetime2(0).
    if (!value(10).IsSpecial())
        record.SetPrecision(static_cast<std::int32_t>(std::clamp<std::int64_t>(value(10).GetInt(), 0, 255)));
    if (!value(8).IsSpecial())
        record.SetScale(static_cast<std::int32_t>(value(8).GetInt()));
    // The server reports -1 for the (max) types; cast to unsigned it would become an enormous
    // width, so such parameters get none.
    if (!value(11).IsSpecial() && value(11).GetInt() > 0)
        record.SetWidth(static_cast<std::uint64_t>(value(11).GetInt()));
    record.SetAttribute(MetadataRecordAttributes::attrColumnType,
        DataValue(GetUnknownCollation(), TString(ParameterKind(isResult, Text(value(6))))));
    return record;
}

// Picks the records PostProcessMetadata may fill in. A parent name is needed because it holds the
// alias that leads to the table.
bool NeedsColumnCollation(const MetadataRecord &record)
{
    return record.GetClass() == MetadataRecordClass::Column && record.GetLocalType() == DT_STRING &&
        !record.HasCollation() && record.HasParentName();
}

// The relation's tables and queries by alias; a query's table name is empty.
std::map<TString, QualifiedName> AliasesOf(const SQLRelation &relation)
{
    std::map<TString, QualifiedName> aliases;
    ForEachReadRelation(relation, [&aliases](const SQLRelation &read) {
        const auto *table = dynamic_cast<const SQLTableRelation *>(&read);
        // PostProcessMetadata takes the empty name as the sign to use the database's collation.
        aliases[read.GetName()] = table ? table->GetTableName() : QualifiedName();
    });
    return aliases;
}

TString GetTextRelationDatabaseCollation(const SQLServerConnection *connection)
{
    // Only a connection whose whole relation is one subquery gets an answer. With a subquery
    // inside a join the text stays empty, and its columns get no database collation. A null
    // relation fails the cast as well.
    if (!connection || !dynamic_cast<const SQLSubqueryRelation *>(connection->GetRelation().get()))
        return TString();
    return connection->ReadDatabaseCollation(connection->GetConnectionAttribute(DataConnectionAttrs::attrDatabase));
}

RawQuery MetadataQuery(const TString &statement)
{
    return RawQuery(statement, QC_METADATA, false, false, false, true);
}

// Runs one of the three enumerations, and on a DataSourceException its fallback; a failing
// fallback is logged and the outputs keep what they hold.
template<typename Query, typename Fallback>
void WithFallback(const char16_t *label, Query query, Fallback fallback)
{
    // Exceptions other than DataSourceException pass through to the caller, from the query as from
    // the fallback.
    try {
        query();
        return;
    } catch (const DataSourceException &failure) {
        LogMessage(TLog::Information,
            TFormatString(u"%1 Exception: %2 Trying another method.")
                .arg(label)
                .arg(failure.GetConcatenatedMessages()));
    }
    try {
        fallback();
    } catch (const DataSourceException &failure) {
        LogMessage(TLog::Information,
            TFormatString(u"%1 Exception: %2 Giving up.").arg(label).arg(failure.GetConcatenatedMessages()));
    }
}

} // namespace

void SQLServerConnection::EnumerateVisibleStoredProcs(
    const AttributeMap &attributes, std::vector<QualifiedName> &procedures, bool allRoutines)
{
    // Names the base class outright: a virtual call would enter this class's override, which comes
    // back here.
    SQLConnection::EnumerateStoredProcs(attributes, procedures, allRoutines);
    HideSystemStoredProcs(procedures);
}

void SQLServerConnection::EnumerateStoredProcs(
    const AttributeMap &attributes, std::vector<QualifiedName> &procedures, bool allRoutines)
{
    const ProtocolRef &protocol = GetProtocol();
    if (!protocol)
        return;
    if (ProtocolHasCapability(*protocol, kNoInformationSchemaRoutines)) {
        EnumerateVisibleStoredProcs(attributes, procedures, allRoutines);
        return;
    }
    WithFallback(
        u"SQLServerConnection::EnumerateStoredProcs",
        [&] {
            // The query collects parameters in any case; here they are dropped at the end of the
            // lambda.
            ProcedureParameters scratch;
            EnumerateStoredProcsAndColumnsImpl(attributes, QualifiedName(), procedures, scratch, allRoutines);
        },
        [&] { EnumerateVisibleStoredProcs(attributes, procedures, allRoutines); });
}

void SQLServerConnection::EnumerateStoredProcColumns(
    const AttributeMap &attributes, const QualifiedName &procedure, std::vector<MetadataRecord> &records)
{
    const ProtocolRef &protocol = GetProtocol();
    if (!protocol)
        return;
    if (ProtocolHasCapability(*protocol, kNoInformationSchemaRoutines)) {
        SQLConnection::EnumerateStoredProcColumns(attributes, procedure, records);
        return;
    }
    WithFallback(
        u"SQLServerConnection::EnumerateStoredProcColumns",
        [&] {
            std::vector<QualifiedName> procedures;
            ProcedureParameters parameters;
            // allRoutines is true so that a function's parameters are found as well. The query
            // filters by the routine's name alone, so routines of the same name in other schemas
            // may come back, and the lookup by full name below picks the right one.
            EnumerateStoredProcsAndColumnsImpl(attributes, procedure, procedures, parameters, true);
            const auto found = parameters.find(procedure);
            // No match adds nothing and throws nothing, so the fallback does not run for it. Found
            // records are appended to those the caller already has.
            if (found != parameters.end())
                records.insert(records.end(), found->second.begin(), found->second.end());
        },
        [&] { SQLConnection::EnumerateStoredProcColumns(attributes, procedure, records); });
}

void SQLServerConnection::EnumerateStoredProcsAndColumns(
    const AttributeMap &attributes, std::vector<QualifiedName> &procedures, ProcedureParameters &parameters)
{
    constexpr bool allRoutines = true;
    if (!GetProtocol())
        return;
    WithFallback(
        u"SQLServerConnection::EnumerateStoredProcsAndColumns",
        [&] { EnumerateStoredProcsAndColumnsImpl(attributes, QualifiedName(), procedures, parameters, allRoutines); },
        [&] {
            EnumerateVisibleStoredProcs(attributes, procedures, allRoutines);
            // One catalogue call per routine, where the query needs a single statement. A
            // DataSourceException here ends the loop and is logged by WithFallback; the routines
            // done so far keep their parameters.
            for (const QualifiedName &name : procedures) {
                std::vector<MetadataRecord> records;
                // The base version is named so that the override does not try INFORMATION_SCHEMA
                // again for each routine.
                SQLConnection::EnumerateStoredProcColumns(attributes, name, records);
                parameters[name] = std::move(records);
            }
        });
}

// Runs one query over the routines joined with their parameters and folds the sorted rows into one
// list entry and one parameter vector per routine. Results are added to the outputs, then the
// hidden routines are taken out of both. A DataSourceException from running the query is logged
// and thrown on, which is what makes WithFallback turn to the other method.
void SQLServerConnection::EnumerateStoredProcsAndColumnsImpl(const AttributeMap &attributes,
    const QualifiedName &filter, std::vector<QualifiedName> &procedures, ProcedureParameters &parameters,
    bool allRoutines)
{
    const ProtocolRef &protocol = GetProtocol();
    if (!protocol || ProtocolHasCapability(*protocol, kNoInformationSchemaRoutines))
        return;

    TString prefix;
    const TString database = LookupString(attributes, DataConnectionAttrs::attrDatabase);
    // The same prefix goes before both views, so routines and parameters come from one database.
    // Without a prefix the session's current database is read.
    if (!ProtocolHasCapability(*protocol, kNoDatabasePrefix) && !database.empty())
        prefix = SQLServerDialect::Singleton()->QuoteIdentifier(database) + u".";

    std::vector<TString> conditions;
    if (!allRoutines)
        conditions.push_back(TString(u"[R].[ROUTINE_TYPE] = 'PROCEDURE'"));
    if (!filter.IsEmpty())
        conditions.push_back(TString(u"[R].[ROUTINE_NAME] = ") + NationalLiteral(filter.GetLeafValue()));
    if (ProtocolHasCapability(*protocol, kHideSysSchema))
        conditions.push_back(TString(u"[R].[ROUTINE_SCHEMA] <> 'SYS'"));
    TString where;
    // The first condition gets WHERE, later ones AND. Procedures only with the name GetOrders
    // gives WHERE [R].[ROUTINE_TYPE] = 'PROCEDURE' AND [R].[ROUTINE_NAME] = N'GetOrders'; without
    // conditions the text stays empty.
    for (const TString &condition : conditions)
        where += (where.empty() ? TString(u" WHERE ") : TString(u" AND ")) + condition;
    if (!where.empty())
        where += u"\n";

    // ParameterRecord reads these twelve columns by position, so their order is fixed. The outer
    // join keeps routines that have no parameters. The ORDER BY puts a routine's rows side by
    // side, which the grouping loop below depends on.
    const TString statement =
        TString(u"SELECT [R].[ROUTINE_SCHEMA], [R].[ROUTINE_NAME], [P].[ORDINAL_POSITION], [P].[IS_RESULT], "
                u"[P].[PARAMETER_NAME],\n"
                u"       [P].[DATA_TYPE], [P].[PARAMETER_MODE], [P].[NUMERIC_PRECISION], [P].[NUMERIC_SCALE],\n"
                u"       [P].[NUMERIC_PRECISION_RADIX], [P].[DATETIME_PRECISION], [P].[CHARACTER_MAXIMUM_LENGTH]\n"
                u"  FROM ") +
        prefix + u"[INFORMATION_SCHEMA].[ROUTINES] AS [R] LEFT OUTER JOIN " + prefix +
        u"[INFORMATION_SCHEMA].[PARAMETERS] AS [P]\n"
        u"    ON [P].[SPECIFIC_SCHEMA] = [R].[SPECIFIC_SCHEMA] AND [P].[SPECIFIC_NAME] = [R].[SPECIFIC_NAME]\n" +
        where + u" ORDER BY [R].[ROUTINE_SCHEMA], [R].[ROUTINE_NAME], [P].ORDINAL_POSITION";

    RefCntPtr<TupleSource> rows;
    try {
        rows = protocol->RunQuery(MetadataQuery(statement), {});
    } catch (const DataSourceException &failure) {
        LogMessage(TLog::Warning,
            TString(u"SQLServerConnection::EnumerateStoredProcsAndColumnsImpl: ") + failure.CollateMessagesForLog());
        throw;
    }
    if (!rows)
        return;

    QualifiedName previous;
    std::vector<MetadataRecord> pending;
    bool first = true;
    // Closes the routine named in previous. clear() follows the move because a moved-from vector
    // has no promised content.
    const auto finish = [&] {
        procedures.push_back(previous);
        parameters[previous] = std::move(pending);
        pending.clear();
    };
    // Take GetOrders with two parameters, then Ping with none. Two rows fill pending, Ping's name
    // closes GetOrders with both records, Ping's NULL ordinal adds nothing, and the call after the
    // loop closes Ping with an empty vector.
    while (rows->HasMoreTuples()) {
        const RefCntPtr<Tuple> row = rows->NextTuple();
        if (row->GetValueCount() < 12)
            continue;
        QualifiedName current({Text(row->GetDataValue(0)), Text(row->GetDataValue(1))});
        if (!first && current != previous)
            finish();
        // Set only after finish, which still needs the old name, and before the NULL test, so that
        // a routine without parameters is listed as well.
        previous = std::move(current);
        first = false;
        // A routine without parameters has one row whose parameter columns are all NULL.
        if (row->GetDataValue(2).IsNull())
            continue;
        pending.push_back(ParameterRecord(*row, previous));
    }
    // The last routine has no following row to close it; with no usable rows at all nothing is
    // added.
    if (!first)
        finish();
    HideSystemStoredProcs(procedures, &parameters);
}

// Goes through the relation's aliases, reads the column collations of each table or takes the
// database's for custom SQL, and fills in the string columns that still lack one. Without a
// relation nothing is changed.
void SQLServerConnection::PostProcessMetadata(std::vector<MetadataRecord> &records) const
{
    const RefCntPtr<SQLRelation> &relation = GetRelation();
    if (!relation)
        return;
    const std::map<TString, QualifiedName> aliases = AliasesOf(*relation);
    const TString databaseCollation = GetTextRelationDatabaseCollation(this);
    const auto *dialect = dynamic_cast<const SQLServerDialect *>(GetSQLDialect(GetServerVersion()));
    COR_CHECK(dialect != nullptr);

    for (const auto &[alias, table] : aliases) {
        if (table.IsEmpty()) {
            if (databaseCollation.empty())
                continue;
            // The record's parent is not compared here: a database collation is present only if
            // the connection's whole relation is a subquery.
            for (MetadataRecord &record : records) {
                if (NeedsColumnCollation(record))
                    record.SetCollation(dialect->GetCollationForName(databaseCollation));
            }
            continue;
        }
        ColumnCollations collations;
        try {
            ReadTableColumnCollations(table, collations);
        } catch (const DataSourceException &failure) {
            LogMessage(TLog::Warning,
                TFormatString(u"SQLServerConnection::PostProcessMetadata: Non-fatal DataSourceException - %1")
                    .arg(failure.GetConcatenatedMessages()));
            // A table whose collations cannot be read is passed over; the next alias is still
            // served.
            continue;
        }
        for (MetadataRecord &record : records) {
            if (!NeedsColumnCollation(record))
                continue;
            const auto owner = aliases.find(record.GetParentName().GetLeafValue());
            // Compares tables and not aliases: in a self-join of dbo.Orders as a and b, the first
            // pass already fills the columns of both.
            if (owner == aliases.end() || owner->second != table)
                continue;
            const auto found = collations.find(record.GetRemoteName());
            if (found == collations.end())
                continue;
            LogMessage(TLog::Information,
                TString(u"Collation: ") + dialect->QuoteIdentifier(record.GetRemoteName()) + u" " + found->second);
            record.SetCollation(dialect->GetCollationForName(found->second));
        }
    }
}

void SQLServerConnection::ReadTableColumnCollations(const QualifiedName &table, ColumnCollations &collations) const
{
    const RefCntPtr<TupleSource> rows = QueryColumnCollations(table);
    while (rows && rows->HasMoreTuples()) {
        const RefCntPtr<Tuple> row = rows->NextTuple();
        if (row->GetValueCount() < 3)
            continue;
        const TString column = Text(row->GetDataValue(0));
        const TString collation = Text(row->GetDataValue(1));
        collations[column] = collation;
        LogMessage(TLog::Information,
            TFormatString(u"SQLServerConnection::ReadTableColumnCollations: %1, %2, %3")
                .arg(Text(row->GetDataValue(2)))
                .arg(column)
                .arg(collation));
    }
}

RefCntPtr<TupleSource> SQLServerConnection::QueryColumnCollations(const QualifiedName &table) const
{
    // A schema tells apart tables of one name; a session's temporary table is known by the start
    // of its name only.
    const TString leaf = table.GetLeafValue();
    // #Totals is looked up with LIKE N'#Totals%', Orders with = N'Orders'.
    TString condition = leaf.startsWith(u"#") ? TString(u"TABLE_NAME LIKE ") + NationalLiteral(leaf + u"%")
                                              : TString(u"TABLE_NAME = ") + NationalLiteral(leaf);
    // The schema is the part before the name: in Sales.dbo.Orders, three parts, index 1 is dbo. A
    // name of one part is looked up without regard to schema.
    if (table.GetCount() >= 2)
        condition += TString(u" AND TABLE_SCHEMA = ") + NationalLiteral(table.GetComponents()[table.GetCount() - 2]);
    const TString statement = GetDialect()->FormatSelect(u"COLUMN_NAME, COLLATION_NAME, TABLE_NAME",
        u"INFORMATION_SCHEMA.COLUMNS", condition.c_str(), nullptr, nullptr, nullptr, -1.0, ST_RECORDS);

    const AttributeMap &attributes = GetConnectionAttributes();
    const std::shared_ptr<const QueryCacheService> cache = QueryCacheService::Get();
    if (cache) {
        if (RefCntPtr<TupleSource> cached = cache->GetCachedNativeQuery(attributes, statement, 0))
            return cached;
    }
    // Both clocks are read before the query runs: the steady one gives the duration, the other the
    // start time handed to the cache.
    const auto started = std::chrono::steady_clock::now();
    const DateTime startTime = IProtocol::Now();
    RefCntPtr<TupleSource> rows = GetOpenProtocol().RunQuery(MetadataQuery(statement), {});
    if (!cache || !rows)
        return rows;
    const std::chrono::duration<float> elapsed = std::chrono::steady_clock::now() - started;
    return cache->AddCachedNativeQuery(attributes, statement, rows, elapsed.count(), startTime);
}

// Returns the group's stored collation or asks the server. A failing query is logged and gives an
// empty text, so PostProcessMetadata goes on without a database collation.
TString SQLServerConnection::ReadDatabaseCollation(const TString &database) const
{
    const AttributeMap &attributes = GetConnectionAttributes();
    if (IsProtocolGroupCapabilityDefined(attributes, kDatabaseCollationKey))
        return GetProtocolGroupCapability(attributes, kDatabaseCollationKey).GetString();
    try {
        // nvarchar(128): a collation name may be longer than varchar's 30 characters.
        const RefCntPtr<TupleSource> rows =
            GetOpenProtocol().RunQuery(MetadataQuery(TString(u"SELECT CONVERT(nvarchar(128), DATABASEPROPERTYEX(") +
                                           NationalLiteral(database) + u",'collation')) as collation"),
                {});
        if (!rows || !rows->HasMoreTuples())
            return TString();
        const RefCntPtr<Tuple> row = rows->NextTuple();
        if (row->GetValueCount() == 0 || row->GetDataValue(0).IsSpecial())
            return TString();
        const DataValue &collation = row->GetDataValue(0);
        LogMessage(TLog::Information,
            TFormatString(u"SQLServerConnection::ReadDatabaseCollation: Got collation %1 for database %2.")
                .arg(collation.GetString())
                .arg(database));
        SetProtocolGroupCapability(attributes, kDatabaseCollationKey, collation);
        return collation.GetString();
    } catch (const CorvaneException &failure) {
        LogMessage(TLog::Warning,
            TFormatString(u"SQLServerConnection::ReadDatabaseCollation: Could not retrieve "
                          u"database collation for database %1. Encountered an exception: %2")
                .arg(database)
                .arg(failure.GetConcatenatedMessages()));
    } catch (...) {
        LogMessage(TLog::Warning,
            TFormatString(u"SQLServerConnection::ReadDatabaseCollation: Could not retrieve database collation for "
                          u"database %1.")
                .arg(database));
    }
    return TString();
}
