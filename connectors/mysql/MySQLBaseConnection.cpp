/*
 * Runs a MySQL connection on top of the general connector: picks an ODBC driver, probes what the
 * server allows, reads metadata and gives string columns their collations. Connecting closes a
 * stale connection and resets some capabilities before the connect steps settle the use of
 * temporary tables. Reading metadata looks up ENUM columns before the relation is visited and
 * fills in collations afterwards, from the columns first and then from their tables. Temporary
 * table answers, ENUM columns and table and column collations are saved for the protocol group, so
 * its other connections reuse them; the server's own collations are kept in the object.
 */
#include "connectors/mysql/MySQLBaseConnection.h"

#include "connectors/frame/ProviderCallbacks.h"
#include "connectors/mysql/MySQLBaseDialect.h"
#include "platform/corcore/Collation.h"
#include "platform/corcore/DataValueFormatter.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/FeatureIds.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/QualifiedName.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/OdbcDrivers.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cordata/SQLRelation.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/cormixins/SQLODBCProtocol.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corsys/StringHelpers.h"

#include <QRegularExpression>

#include <map>
#include <optional>
#include <set>

namespace {

// The three capabilities from here on are settled together by CheckTempTableCapability: they are
// read from the group's saved answers only if all three are there.
constexpr int kSelectInto = 26;
constexpr int kCreateTempTables = 14;
constexpr int kTempTablesInQueries = 22;
constexpr int kWideString = 130;
constexpr int kBigIntRemoteType = 20;
// Off in the constructor's defaults, switched on at each connect and off again by the metadata
// reader when custom SQL fails as a derived table.
constexpr int kCustomSQLOptimization = 68;
constexpr int kServerPlansDerivedTables = 75;

// Reads no table, so it works whatever database is selected and costs the server next to nothing.
const TString kStaleProbe(u"SELECT CONNECTION_ID()");

// Describes one column of a result whose shape is known beforehand. The local type is the caller's
// choice and need not be text: GetServerVariableImpl passes the type it was asked for. The ordinal
// is the column's place in the result, counted from 0.
MetadataRecord TextColumn(const TString &name, int32_t remoteType, DataType localType, int ordinal)
{
    MetadataRecord column(MetadataRecordClass::Column, name, remoteType, localType);
    column.SetOrdinal(ordinal);
    column.SetCollation(GetUnknownCollation());
    return column;
}

// One bitness's scan of LocateDriver; a failure keeps what was found so far, with the warning.
void ScanDrivers(
    DriverBitness bitness, const std::vector<VersionNumber> &excluded, VersionNumber &version, TString &chosen)
{
    // The capture is the first word after "MySQL ODBC": "MySQL ODBC 8.0 Unicode Driver" gives
    // "8.0". The pattern is static, so it is compiled once for all scans.
    static const QRegularExpression pattern(
        QStringLiteral("^MySQL ODBC (\\S+)\\b"), QRegularExpression::CaseInsensitiveOption);
    const TString routine(u"MySQLBaseConnection::LocateDriver");
    try {
        for (const TString &name : ODBCProtocol::EnumerateDrivers(bitness)) {
            const QRegularExpressionMatch match = pattern.match(name.toQString());
            if (!match.hasMatch())
                continue;
            const TString token = TString::fromQString(match.captured(1));
            // Leaves out the ANSI drivers under both ways of naming them: a version ending in "a",
            // such as "5.2a", or the word ANSI anywhere in the name.
            if (token.endsWith(u"a") || name.toUpper().contains(u"ANSI"))
                continue;
            const VersionNumber candidate(token, u'.', u'-');
            // Excluded versions are compared for equality, so ruling out one release leaves its
            // neighbours in the running.
            if (std::find(excluded.begin(), excluded.end(), candidate) != excluded.end())
                continue;
            // Version and name change together, so they describe the same driver even if the
            // enumeration fails later. The comparison is strict: of two drivers with equal
            // versions the first one listed stays.
            if (candidate > version) {
                version = candidate;
                chosen = name;
            }
        }
    } catch (const CorvaneException &failure) {
        LogMessage(TLog::Warning,
            routine +
                u" : Warning - caught CorvaneException while determining the best driver. The best match so far "
                u"is '" +
                chosen + u"'. The exception message was: " + failure.GetConcatenatedMessages() + u".");
    } catch (...) {
        LogMessage(TLog::Warning,
            routine +
                u" : Warning - caught CorvaneException while determining the best driver. The best match so far "
                u"is '" +
                chosen + u"'. The exception message was: Unknown.");
    }
}

const TString kEnumColumnsKey(u"enum columns");
const TString kListSeparator(u"__,__");
// Parts a column's name from its collation in the saved list: column city with latin1_swedish_ci
// is kept as "city__:__latin1_swedish_ci".
const TString kPairSeparator(u"__:__");

} // namespace

// Marks the string columns of table relations that the database lists as ENUM columns, and reads
// custom SQL as a subquery first: custom SQL that cannot be a derived table (two columns of one
// name, for example) switches the connection's custom SQL optimisation off until it reconnects.
class MySQLBaseConnection::MySQLBaseMetadataReader : public SQLConnection::MetadataRelationReader
{
public:
    MySQLBaseMetadataReader(MySQLBaseConnection &connection, std::vector<MetadataRecord> &records)
        : MetadataRelationReader(connection, records), m_mysql(connection)
    { }

    // Has to run before the relation is visited: with an empty set VisitSQLTableRelation marks
    // nothing.
    void DiscoverEnumColumns();
    void VisitSQLSubqueryRelation(const SQLSubqueryRelation &relation) override;
    void VisitSQLTableRelation(const SQLTableRelation &relation) override;

private:
    // Not const, because a failed subquery read changes a capability of the connection. The
    // connection must outlive the reader.
    MySQLBaseConnection &m_mysql;
    // Each name is the table followed by the column, the form in which VisitSQLTableRelation looks
    // columns up.
    std::set<QualifiedName> m_enumColumns;
};

void MySQLBaseConnection::MySQLBaseMetadataReader::VisitSQLSubqueryRelation(const SQLSubqueryRelation &relation)
{
    // A relation that already carries a subquery needs no wrapping and goes to the base as it is.
    if (relation.GetSubquery()) {
        MetadataRelationReader::VisitSQLSubqueryRelation(relation);
        return;
    }
    try {
        // The SQL is wrapped unchanged: an inner relation holds the text, the attributes and the
        // columns, and the subquery around it takes the relation's own name, so that columns are
        // still found under that name.
        RefCntPtr<SQLSubquery> subquery(new SQLSubquery(QualifiedName::ParseUnquoted(relation.GetName()),
            new SQLSubqueryRelation(
                relation.GetConnectionName(), relation.GetSQL(), relation.GetAttributes(), relation.GetColumns())));
        subquery->m_costWeight = m_mysql.HasCapability(kServerPlansDerivedTables) ? 0.0 : 1.0;
        // Level 4 applies only while the optimisation is on; after one failure later custom SQL is
        // read at level 1 until the next connect.
        subquery->m_optimizationLevel = m_mysql.HasCapability(kCustomSQLOptimization) ? 4 : 1;
        MetadataRelationReader::VisitSQLSubqueryRelation(SQLSubqueryRelation(subquery, {}, {}));
    } catch (const CorvaneException &) {
        // Whatever the CorvaneException was, the optimisation goes off and the relation is read
        // once more without the wrapping. A failure of that second read is not caught here and
        // reaches the caller.
        m_mysql.SetCapability(kCustomSQLOptimization, false);
        LogMessage(TLog::Information, TString(u"Disabling custom SQL optimization for MySQLBase."));
        MetadataRelationReader::VisitSQLSubqueryRelation(relation);
    }
}

void MySQLBaseConnection::MySQLBaseMetadataReader::DiscoverEnumColumns()
{
    const AttributeMap info = m_mysql.GetConnectionInfo();
    // A saved list is used even when it holds no columns, so a schema without ENUM columns is not
    // queried again. Such a list has only empty parts, which the loop skips.
    if (IsProtocolGroupCapabilityDefined(info, kEnumColumnsKey)) {
        m_enumColumns.clear();
        const TString cached = GetProtocolGroupCapability(info, kEnumColumnsKey).GetString();
        for (const TString &part : SplitString(cached, kListSeparator)) {
            if (!part.empty())
                m_enumColumns.insert(QualifiedName::ParseGlobal(part));
        }
        return;
    }
    // The lookup is limited to the database named in the connection's attributes, and that name
    // goes in as a quoted literal.
    const TString statement = TString(u"SELECT `table_name`, `column_name`\nFROM `information_schema`.`columns`\n"
                                      u"WHERE `data_type`='enum' AND `table_schema`=") +
        m_mysql.GetDialect()->QuoteStringLiteral(m_mysql.GetConnectionAttribute(DataConnectionAttrs::attrDatabase));
    const RefCntPtr<TupleSource> rows =
        m_mysql.GetOpenProtocol().RunQuery(RawQuery(statement, QC_METADATA, false, false, false, true), {});
    // Gathered apart from m_enumColumns, so a query that fails halfway leaves the reader's set as
    // it was and saves nothing for the group; the next read then tries again.
    std::set<QualifiedName> found;
    while (rows && rows->HasMoreTuples()) {
        const RefCntPtr<Tuple> row = rows->NextTuple();
        const DataValue &table = row->GetDataValue(0);
        const DataValue &column = row->GetDataValue(1);
        // A row counts only if both names are real strings; a NULL in either is passed over.
        if (table.IsSpecial() || column.IsSpecial() || table.GetDataType() != DT_STRING ||
            column.GetDataType() != DT_STRING)
            continue;
        QualifiedName name;
        name.PushValue(table.GetString());
        name.PushValue(column.GetString());
        found.insert(name);
    }
    LogMessage(TLog::Information,
        TString(u"INFO: ") + TString::number(static_cast<unsigned long long>(found.size())) +
            u" enum columns in schema");
    std::vector<TString> joined;
    for (const QualifiedName &name : found)
        joined.push_back(name.GetFullValue());
    SetProtocolGroupCapability(
        info, kEnumColumnsKey, DataValue(GetUnknownCollation(), JoinString(joined, kListSeparator)));
    m_enumColumns = std::move(found);
}

void MySQLBaseConnection::MySQLBaseMetadataReader::VisitSQLTableRelation(const SQLTableRelation &relation)
{
    // The base goes first because it adds the records that the loop below examines.
    MetadataRelationReader::VisitSQLTableRelation(relation);
    if (m_enumColumns.empty())
        return;
    // The columns name the relation as their parent, not the table behind it, and m_records may
    // also hold columns of other relations, so the parent has to be compared.
    const QualifiedName alias = QualifiedName::ParseUnquoted(relation.GetName());
    for (MetadataRecord &record : m_records) {
        const MetadataRecordClass recordClass = record.GetClass();
        if ((recordClass != MetadataRecordClass::Column && recordClass != MetadataRecordClass::Measure) ||
            record.GetLocalType() != DT_STRING || record.GetParentName() != alias)
            continue;
        // The lookup uses the table's own name and the column's remote name: for a relation "o1"
        // over table orders, the column status is looked up as orders, status.
        QualifiedName column = relation.GetTableName();
        column.PushValue(record.GetRemoteName());
        if (!m_enumColumns.count(column))
            continue;
        LogMessage(TLog::Information,
            TString(u"INFO: column ") + record.GetLocalName().GetFullValue() + u" (" + column.GetFullValue() +
                u") is an enum");
        // The column stays a string; only the request to cast it is added.
        record.SetCastToLocalType(true);
    }
}

// The pairs are starting values of capabilities, and connecting changes several of them: 68 starts
// false and is set to true by ConnectImpl, while 14 and 26 are settled by
// CheckTempTableCapability. Capability 374 follows a feature flag.
MySQLBaseConnection::MySQLBaseConnection(const AttributeMap &attributes, const char16_t *classValue)
    : ConnectorConnection(attributes, MySQLBase4Dialect::Singleton(TString(classValue)), classValue,
          {{11, true}, {26, true}, {27, true}, {14, false}, {15, true}, {24, true}, {28, true}, {33, false}, {34, true},
              {52, true}, {53, true}, {63, true}, {66, true}, {67, true}, {68, false}, {73, true}, {88, false},
              {90, false}, {92, false}, {367, true}, {368, true}, {75, true},
              {374, FeatureFlags::Get().IsOn(FeatureIds::kPostgreSQLCapability374)}})
{ }

// Only the base is built from the other connection; members declared by this class start from
// their defaults.
MySQLBaseConnection::MySQLBaseConnection(const MySQLBaseConnection &other) : ConnectorConnection(other)
{ }

ProtocolRef MySQLBaseConnection::ConnectImpl(bool reconnect)
{
    CloseStaleConnection(kStaleProbe);
    // Undoes what an earlier session switched off, such as 68 after custom SQL that could not be a
    // derived table, so each connect starts afresh.
    for (int capability : {66, 68, 78, 79})
        SetCapability(capability, true);
    try {
        return ConnectorConnection::ConnectImpl(reconnect);
    } catch (const DataSourceException &failure) {
        // May throw an error about the server's version in place of the original one; if it
        // returns, the original failure goes on unchanged.
        CheckVersionAfterFailure(failure);
        throw;
    }
}

void MySQLBaseConnection::CheckVersionAfterFailure(const DataSourceException &failure) const
{
    // Only failures of type 2 are looked into; for others, and where no minimum version is set,
    // the caller's exception stands.
    if (failure.GetType() != 2)
        return;
    const VersionNumber minimum = GetMinimumSupportedVersion();
    if (minimum == VersionNumber())
        return;
    TString driver;
    // The search for a driver serves only to explain a failure that has already happened, so an
    // error in it is dropped and must not hide that failure.
    try {
        VersionNumber version;
        driver = LocateDriver(version, {}, GetConnectionInfo()).first;
    } catch (...) {
        return;
    }
    // With a driver at hand the failure is put down to a server below the minimum version. Without
    // one the original exception is the better answer.
    if (!driver.empty())
        ThrowUnsupported(GetClass(), minimum);
}

void MySQLBaseConnection::RunConnectSteps(const ProtocolRef &protocol)
{
    CheckTempTableCapability(protocol);
}

void MySQLBaseConnection::CheckTempTableCapability(const ProtocolRef &protocol)
{
    const int capabilities[] = {kSelectInto, kCreateTempTables, kTempTablesInQueries};
    bool cached = true;
    // One missing answer is enough to have everything probed again.
    for (int capability : capabilities)
        cached = cached && IsProtocolGroupCapabilityDefined(*protocol, capability);
    if (cached) {
        for (int capability : capabilities)
            SetCapability(capability, HasProtocolGroupCapability(*protocol, capability));
        return;
    }
    // A temporary table that could not be dropped would stay behind, so without the privilege all
    // three capabilities go off, and the group remembers that too.
    if (!CanDropTables()) {
        for (int capability : capabilities) {
            SetCapability(capability, false);
            SetProtocolGroupCapability(*protocol, capability, false);
        }
        return;
    }
    // A value set by customization is kept and not overwritten by a probe. The probe selects from
    // a derived table of one row, so it needs no table of the user's.
    if (!IsCapabilityCustomized(kSelectInto))
        CheckSelectIntoCapability({}, TString(u"(SELECT 1 AS COL) AS CHECKTEMP"));
    if (!IsCapabilityCustomized(kCreateTempTables))
        CheckCreateTempTableCapability();
    // The answers serve the group's later connections too, so that none probes again.
    for (int capability : capabilities)
        SetProtocolGroupCapability(*protocol, capability, HasCapability(capability));
}

// Tries to drop a table under a generated name that should not exist, and reads the answer from
// the error. A server that would allow the drop complains of an unknown table; another complaint,
// such as a refused privilege, counts as no.
bool MySQLBaseConnection::CanDropTables()
{
    LogMessage(TLog::Information, TString(u"Checking for DROP TABLE privilege"));
    bool canDrop = false;
    try {
        const QualifiedName probe = GenerateTempTableName(TString(u"Connect"), false, nullptr);
        const TString statement = TString(u"DROP TABLE ") + GetDialect()->QuoteQualifiedName(probe);
        GetProtocol()->RunQuery(RawQuery(statement, true, false, false, true), {});
        // Success is not taken as proof: canDrop stays false.
        LogMessage(TLog::Information, TString(u"DROP TABLE on non-existent table not expected to succeed!"));
    } catch (const DataSourceException &refused) {
        // Depends on the wording of the server's message, so an error text in another language
        // reads as no privilege.
        canDrop = refused.GetConcatenatedMessages().contains(u"Unknown table");
    } catch (...) {
        canDrop = false;
    }
    LogMessage(TLog::Information, TString(u"Can drop tables: ") + (canDrop ? u"Yes" : u"No"));
    return canDrop;
}

void MySQLBaseConnection::Disconnect()
{
    // Copied before the base disconnects, since the pool is asked afterwards to close the protocol
    // belonging to these attributes.
    const AttributeMap info = GetConnectionInfo();
    DataConnection::Disconnect();
    // Outside a session (a connection let go on a worker thread) there is no pool to close.
    if (const RefCntPtr<ProtocolPool> pool = ProtocolPool::GetIfAny())
        pool->CloseProtocol(info);
}

void MySQLBaseConnection::GetAllowableProtocolCustomizations(std::set<TString> &names) const
{
    // Replaces what the set held, so names put there by the caller are lost.
    names = SQLODBCProtocol::ListAllowableCustomizations();
}

VersionNumber MySQLBaseConnection::GetMinimumSupportedVersion() const
{
    // Calls SQLConnection by name, passing over whatever ConnectorConnection would answer.
    return SQLConnection::GetMinimumSupportedVersion();
}

void MySQLBaseConnection::SetAllowableCustomizations()
{
    ConnectorConnection::SetAllowableCustomizations();
    // 14 and 26 are among them: once customized, CheckTempTableCapability no longer probes them.
    for (int capability : {14, 26, 135, 309, 310, 311, 312, 314, 313})
        AddCustomizableCapability(capability);
    AddAllowableCustomizationName(TString(ODBCConstants::attrODBCConnectStringExtras));
}

DataValue MySQLBaseConnection::GetServerVariableImpl(const TString &name, DataType type) const
{
    // One literal whatever the name holds; '_' and '%' keep their LIKE meaning.
    const TString statement =
        TString(u"show variables like ") + MySQLBase4Dialect::Singleton(GetClass())->QuoteStringLiteral(name);
    const RefCntPtr<TupleSource> rows = GetProtocol()->RunQuery(RawQuery(statement, false, false, false, true),
        {TextColumn(TString(u"Variable_name"), 0, DT_STRING, 0), TextColumn(TString(u"Value"), 0, type, 1)});
    // The answer when no row carries the name: a special value of the requested type, not an
    // exception.
    DataValue value = DataValue::MakeSpecial(1, type);
    while (rows && rows->HasMoreTuples()) {
        const RefCntPtr<Tuple> row = rows->NextTuple();
        // The pattern can match more than the variable asked for, as '_' stands for any one
        // character, so the name is compared again and the first exact match taken.
        if (row->GetDataValue(0).GetString() == name) {
            value = row->GetDataValue(1);
            break;
        }
    }
    LogMessage(TLog::Information, TString(u"MySQLBase variable: ") + name + u" = " + DataValueFormatter::Format(value));
    return value;
}

// Without an open protocol, or with one of another kind, the cast gives null and the version is
// the empty one. PostProcessMetadata compares this value to choose its dialect.
VersionNumber MySQLBaseConnection::GetDriverVersion() const
{
    const auto *protocol = dynamic_cast<const ProtocolBase *>(GetProtocolIfAvailable());
    return protocol ? VersionNumber(protocol->GetDriverVersionString(), u'.', u'-') : VersionNumber();
}

// The name is kept after the first call. An empty name is not told apart from one never read, so
// the server would be asked again.
TString MySQLBaseConnection::GetServerCollationName() const
{
    if (!m_serverCollationName.empty())
        return m_serverCollationName;
    TString name;
    // Older servers report only a character set, from which the dialect derives the collation.
    if (GetServerVersion() >= MySQLConstants::sVersion41) {
        name = GetServerVariable(TString(u"collation_server"), DT_STRING).GetString();
    } else {
        const TString charset = GetServerVariable(TString(u"character_set"), DT_STRING).GetString();
        name = MySQLBase4Dialect::Singleton(TString(MySQLConstants::valueClassAttr))->GetCollationForCharset(charset);
    }
    m_serverCollationName = name;
    return name;
}

TString MySQLBaseConnection::GetTableCollationName(const TString &table) const
{
    // Servers before version 5.0 have no information_schema to ask, so the server's collation
    // stands in for the table's.
    if (GetServerVersion() < MySQLConstants::sVersion50)
        return GetServerCollationName();
    const AttributeMap info = GetConnectionInfo();
    const TString key = table + u" collation";
    if (IsProtocolGroupCapabilityDefined(info, key))
        return GetProtocolGroupCapability(info, key).GetString();
    try {
        const TString statement =
            TString(u"SELECT `table_collation` FROM `information_schema`.`tables` WHERE `table_name`=") +
            GetDialect()->QuoteStringLiteral(table);
        const RefCntPtr<TupleSource> rows =
            GetOpenProtocol().RunQuery(RawQuery(statement, QC_METADATA, false, false, false, true), {});
        std::optional<DataValue> last;
        while (rows && rows->HasMoreTuples())
            last = rows->NextTuple()->GetDataValue(0);
        // A table that is not listed gets the server's collation, but this is not saved, so a
        // later call looks again.
        if (!last)
            return GetServerCollationName();
        // A NULL collation, as views have, becomes an empty text and then the server's collation,
        // and that result is saved like a real one.
        DataValue value = last->IsSpecial() ? DataValue(GetUnknownCollation(), TString()) : *last;
        if (value.GetString().empty())
            value = DataValue(value.GetCollation(), GetServerCollationName());
        SetProtocolGroupCapability(info, key, value);
        return value.GetString();
    } catch (const CorvaneException &failure) {
        LogMessage(
            TLog::Warning, TString(u"MySQLBaseConnection::GetTableCollationName: ") + failure.CollateMessagesForLog());
        // A failure is logged and answered with the server's collation; nothing is saved, so the
        // next call repeats the query.
        return GetServerCollationName();
    }
}

void MySQLBaseConnection::GetColumnCollations(const QualifiedName &table, std::map<TString, TString> &collations) const
{
    const AttributeMap info = GetConnectionInfo();
    const TString key = table.GetFullValue() + u" column collations";
    // The saved text is taken apart by the two separators. An entry without the pair separator,
    // such as the single empty one of an empty list, adds nothing.
    if (IsProtocolGroupCapabilityDefined(info, key)) {
        for (const TString &entry : SplitString(GetProtocolGroupCapability(info, key).GetString(), kListSeparator)) {
            const size_t cut = entry.find(kPairSeparator);
            if (cut != TString::npos)
                collations[entry.left(cut)] = entry.mid(cut + kPairSeparator.size());
        }
        return;
    }
    std::vector<TString> entries;
    const RefCntPtr<TupleSource> rows = ShowFullColumns(table);
    while (rows && rows->HasMoreTuples()) {
        const RefCntPtr<Tuple> row = rows->NextTuple();
        const TString field = row->GetDataValue(0).GetString();
        const DataValue &collation = row->GetDataValue(2);
        // Columns without a collation, such as numbers, are kept with an empty name, so the saved
        // list still covers the whole table.
        const TString name = collation.IsSpecial() ? TString() : collation.GetString();
        collations[field] = name;
        entries.push_back(field + kPairSeparator + name);
    }
    SetProtocolGroupCapability(info, key, DataValue(GetUnknownCollation(), JoinString(entries, kListSeparator)));
}

// If the server's collation cannot be read, the caller's value is left untouched and connecting
// goes on: the failure is only logged.
void MySQLBaseConnection::LoadDefaultCollation(const ProtocolRef &, Collation &collation)
{
    try {
        const TString name = GetServerCollationName();
        LogMessage(TLog::Information, TString(u"Server collation \"") + name + u"\" detected.");
        collation =
            MySQLBase41Dialect::Singleton(TString(MySQLConstants::valueClassAttr))->TranslateCollationName(name);
    } catch (const DataSourceException &failure) {
        LogMessage(TLog::Information,
            TString(u"MySQLBaseConnection:  Unable to discover collation: ") + failure.GetConcatenatedMessages());
    }
}

const MySQLBaseConnection::Collations &MySQLBaseConnection::GetCollations()
{
    // Asked once per connection object. The reference returned is to the member, so it is valid
    // only while the connection lives.
    if (!m_collations.empty())
        return m_collations;
    const RefCntPtr<TupleSource> rows =
        GetOpenProtocol().RunQuery(RawQuery(TString(u"SHOW COLLATION"), false, false, false, true),
            {TextColumn(TString(u"Collation"), 129, DT_STRING, 0), TextColumn(TString(u"Charset"), 129, DT_STRING, 1)});
    // The set drops duplicates and sorts by collation name, which gives ChooseMySQLCollation a
    // fixed order for breaking ties.
    std::set<std::pair<TString, TString>> collected;
    while (rows && rows->HasMoreTuples()) {
        const RefCntPtr<Tuple> row = rows->NextTuple();
        // A NULL reads as the empty text.
        collected.emplace(row->GetDataValue(0).GetString(), row->GetDataValue(1).GetString());
    }
    m_collations.assign(collected.begin(), collected.end());
    return m_collations;
}

std::pair<TString, TString> MySQLBaseConnection::ChooseMySQLCollation(int32_t remoteType, const Collation &collation)
{
    // A dialect not derived from the 4.1 one cannot score collations, so both names come back
    // empty.
    const auto *dialect = dynamic_cast<const MySQLBase41Dialect *>(GetDialect());
    if (!dialect)
        return {};
    const Collations &collations = GetCollations();
    int best = 0;
    // The result if no collation scores above 0: no collation, with the character set named for
    // wide strings only.
    std::pair<TString, TString> chosen(TString(), remoteType == kWideString ? TString(u"utf8") : TString());
    for (const auto &candidate : collations) {
        const int score = dialect->GetCollationMatchScore(remoteType, collation, candidate.first);
        // Strictly greater, so of equal scores the first in the sorted list wins and the choice
        // does not depend on the order of the server's rows.
        if (score > best) {
            best = score;
            chosen = candidate;
        }
    }
    if (remoteType != kWideString || (chosen.second != u"utf8" && chosen.second != u"utf8mb3"))
        return chosen;
    // The three-byte set loses characters beyond the BMP: its four-byte twin where the server has
    // one.
    const auto listed = [&collations](const TString &name, bool byCharset) {
        return std::any_of(collations.begin(), collations.end(),
            [&](const auto &pair) { return (byCharset ? pair.second : pair.first) == name; });
    };
    // A server without utf8mb4 keeps the three-byte choice.
    if (!listed(TString(u"utf8mb4"), true))
        return chosen;
    TString twin;
    if (!chosen.first.empty()) {
        // The suffix from the first underscore on is carried over: utf8_general_ci gives
        // "_general_ci" and so utf8mb4_general_ci. The result counts only if the server lists it,
        // since not every collation has a twin.
        const int underscore = chosen.first.Find(u'_');
        const TString suffix = underscore < 0 ? TString() : chosen.first.mid(underscore);
        if (listed(TString(u"utf8mb4") + suffix, false))
            twin = TString(u"utf8mb4") + suffix;
    }
    // Without a listed twin the collation stays empty and only the character set is named, so a
    // utf8 collation is not paired with utf8mb4.
    return {twin, TString(u"utf8mb4")};
}

void MySQLBaseConnection::CreateTableImpl(const QualifiedName &name, const std::vector<MetadataRecord> &columns)
{
    // The choice travels as attributes on a copy of the records; the caller's columns stay as they
    // were.
    std::vector<MetadataRecord> changed = columns;
    for (MetadataRecord &record : changed) {
        if (record.GetLocalType() != DT_STRING)
            continue;
        // A column without a collation still goes through the choice, as wide strings need their
        // character set in any case.
        const Collation wanted = record.HasCollation() ? record.GetCollation() : GetUnknownCollation();
        const std::pair<TString, TString> chosen = ChooseMySQLCollation(record.GetRemoteType(), wanted);
        record.SetAttribute(
            TString(MySQLConstants::attrMySQLCollationID), DataValue(GetUnknownCollation(), chosen.first));
        record.SetAttribute(TString(MySQLConstants::attrMySQLCharSet), DataValue(GetUnknownCollation(), chosen.second));
    }
    ConnectorConnection::CreateTableImpl(name, changed);
}

void MySQLBaseConnection::ReadMetadata(std::vector<MetadataRecord> &records) const
{
    // Reading may switch the connection's custom SQL optimisation off.
    MySQLBaseMetadataReader reader(const_cast<MySQLBaseConnection &>(*this), records);
    if (GetServerVersion() >= MySQLConstants::sVersion50) {
        try {
            // Knowing the ENUM columns is an extra: if the lookup fails, the metadata is still
            // read, only without the cast marks.
            reader.DiscoverEnumColumns();
        } catch (...) {
            LogMessage(TLog::Warning, TString(u"Failed to discover enum columns when reading metadata!"));
        }
    }
    ReadMetadataImpl(records, reader);
    PostProcessMetadata(records);
}

void MySQLBaseConnection::PostProcessMetadata(std::vector<MetadataRecord> &records) const
{
    ConnectorConnection::PostProcessMetadata(records);
    for (MetadataRecord &record : records) {
        // The driver reports BIGINT UNSIGNED as a 64-bit integer of 20 digits or as the unsigned type.
        const bool unsignedBig = (record.GetRemoteType() == kBigIntRemoteType && record.GetPrecision() > 19) ||
            record.GetRemoteType() == OLEDBType::DBTYPE_UI8;
        // BIGINT UNSIGNED reaches 18446744073709551615, twenty digits, while a signed 64-bit
        // integer ends at 9223372036854775807, nineteen digits. Such a column is therefore read as
        // a real number.
        if (record.GetClass() == MetadataRecordClass::Column && unsignedBig) {
            LogMessage(TLog::Information,
                TString(u"[Schema] Integer column bound as float (exceeds 64b precision): ") + record.GetRemoteName());
            record.SetLocalType(DT_REAL);
        }
    }

    const RefCntPtr<SQLRelation> &relation = GetRelation();
    if (!relation)
        return;
    // Each table of the relation under the name its columns give as their parent.
    std::map<TString, QualifiedName> aliases;
    // Only plain tables are gathered, so columns of custom SQL find no entry here. If a name
    // occurs twice, the first table keeps it.
    ForEachReadRelation(*relation, [&aliases](const SQLRelation &read) {
        if (const auto *table = dynamic_cast<const SQLTableRelation *>(&read))
            aliases.emplace(table->GetName(), table->GetTableName());
    });
    // Keyed by table and not by alias, so a table joined to itself has its collation looked up
    // once.
    std::map<QualifiedName, TString> tableCollations;
    for (const auto &[alias, table] : aliases) {
        if (!table.IsEmpty() && tableCollations.count(table) == 0)
            tableCollations.emplace(table, GetTableCollationName(table.GetLeafValue()));
    }
    // Used by both passes below. As it turns down columns that already have a collation, the
    // table's collation cannot overwrite one set from the column itself, provided the column pass
    // runs first.
    const auto wantsCollation = [](const MetadataRecord &record) {
        return record.GetClass() == MetadataRecordClass::Column && record.GetLocalType() == DT_STRING &&
            !record.HasCollation() && record.HasParentName();
    };
    const auto tableOf = [&aliases](const MetadataRecord &record) -> const QualifiedName * {
        const auto found = aliases.find(record.GetParentName().GetLeafValue());
        return found == aliases.end() ? nullptr : &found->second;
    };
    const TString mysqlClass(MySQLConstants::valueClassAttr);
    if (GetServerVersion() >= MySQLConstants::sVersion41) {
        const MySQLBase41Dialect *dialect = GetDriverVersion() >= MySQLConstants::sDriverVersionFamily_5_1
            ? MySQLBase41UnicodeDriverDialect::Singleton(mysqlClass)
            : MySQLBase41Dialect::Singleton(mysqlClass);
        for (const auto &[table, unused] : tableCollations) {
            std::map<TString, TString> columns;
            // If one table's columns cannot be read, the others are still handled, and its columns
            // fall to the table's collation in the last pass.
            try {
                GetColumnCollations(table, columns);
            } catch (const DataSourceException &) {
                continue;
            }
            for (MetadataRecord &record : records) {
                const QualifiedName *parent = wantsCollation(record) ? tableOf(record) : nullptr;
                if (!parent || !(*parent == table))
                    continue;
                const auto found = columns.find(record.GetRemoteName());
                if (found == columns.end())
                    continue;
                LogMessage(TLog::Information,
                    TString(u"Collation: ") + dialect->QuoteIdentifier(record.GetRemoteName()) + u" " + found->second);
                record.SetCollation(dialect->TranslateCollationName(found->second));
            }
        }
    }
    // The last pass gives the table's collation to string columns still without one. On servers
    // before 4.1, where the column pass is skipped, it is the only source.
    const MySQLBase41Dialect *tableDialect = MySQLBase41Dialect::Singleton(mysqlClass);
    for (MetadataRecord &record : records) {
        const QualifiedName *parent = wantsCollation(record) ? tableOf(record) : nullptr;
        if (!parent)
            continue;
        const auto found = tableCollations.find(*parent);
        if (found != tableCollations.end())
            record.SetCollation(tableDialect->TranslateCollationName(found->second));
    }
}

// Callers read the result by position: 0 the name, 1 the type, 2 the collation. The declared
// columns therefore have to keep the order in which the server sends them.
RefCntPtr<TupleSource> MySQLBaseConnection::ShowFullColumns(const QualifiedName &table) const
{
    return GetOpenProtocol().RunQuery(
        RawQuery(TString(u"show full columns from ") + GetDialect()->QuoteQualifiedName(table), QC_METADATA, false,
            false, false, true),
        {TextColumn(TString(u"Field"), 0, DT_STRING, 0), TextColumn(TString(u"Type"), 0, DT_STRING, 1),
            TextColumn(TString(u"Collation"), 0, DT_STRING, 2), TextColumn(TString(u"Null"), 0, DT_STRING, 3)});
}

std::vector<FieldName> MySQLBaseConnection::IndexTableImpl(const QualifiedName &table, const TString &indexName,
    const std::vector<MetadataRecord> &metadata, const std::vector<FieldName> &fields)
{
    // Compared with the whole type text, ignoring case. MySQL cannot index such columns without a
    // prefix length, hence the mark put on them below.
    static const char16_t *const kBlobTypes[] = {
        u"tinyblob", u"blob", u"mediumblob", u"longblob", u"tinytext", u"text", u"mediumtext", u"longtext"};
    std::vector<MetadataRecord> records = metadata;
    // The server is asked for column types only if at least one indexed field is a string; other
    // indexes go straight to the base.
    const bool indexesText = std::any_of(fields.begin(), fields.end(), [&records](const FieldName &field) {
        return std::any_of(records.begin(), records.end(), [&field](const MetadataRecord &record) {
            return record.GetRemoteName() == field.GetLeafValue() && record.GetLocalType() == DT_STRING;
        });
    });
    if (indexesText) {
        // The types only refine the records: on a DataSourceException the index is still attempted
        // with what the records already hold.
        try {
            std::map<TString, TString> types;
            const RefCntPtr<TupleSource> rows = ShowFullColumns(table);
            while (rows && rows->HasMoreTuples()) {
                const RefCntPtr<Tuple> row = rows->NextTuple();
                types[row->GetDataValue(0).GetString()] = row->GetDataValue(1).GetString();
            }
            for (MetadataRecord &record : records) {
                const auto found = types.find(record.GetRemoteName());
                if (found == types.end())
                    continue;
                const TString &type = found->second;
                if (std::any_of(std::begin(kBlobTypes), std::end(kBlobTypes),
                        [&type](const char16_t *blob) { return type.EqualsNoCase(blob); })) {
                    LogMessage(TLog::Information, TString(u"`") + record.GetRemoteName() + u"` " + type);
                    record.SetAttribute(TString(MySQLConstants::attrMySQLBlobText), DataValue(true));
                }
                const int open = type.Find(u'(');
                // A width the record already has is kept, and a type without brackets gives none.
                if (record.GetLocalType() == DT_STRING && !record.HasWidth() && open >= 0) {
                    // The digits up to ")": "varchar(40)" is 40 wide.
                    uint64_t width = 0;
                    // The bound of 2^40 stops the loop long before a further multiplication by 10
                    // could overflow 64 bits. For an enum the character after the bracket is a
                    // quote, so the width stays 0 and is not set.
                    for (size_t at = static_cast<size_t>(open) + 1;
                         at < type.size() && type[at] >= u'0' && type[at] <= u'9' && width < (1ull << 40); ++at)
                        width = width * 10 + (type[at] - u'0');
                    if (width >= 1)
                        record.SetWidth(width);
                }
            }
        } catch (const DataSourceException &) { }
    }
    return ConnectorConnection::IndexTableImpl(table, indexName, records, fields);
}

// Returns the best driver's name and bitness and sets version to match. An empty name means that
// none was found, which callers have to check.
ODBCProtocol::DriverMatch MySQLBaseConnection::LocateDriver(
    VersionNumber &version, const std::vector<VersionNumber> &excluded, const AttributeMap &attributes)
{
    version = VersionNumber();
    TString chosen;
    LogMessage(TLog::Information,
        TString(u"MySQLBaseConnection::LocateDriver") + u": Attempting to determine the best driver to use.");
    if (!OdbcDrivers::CanRunOtherBitnessDrivers()) {
        ScanDrivers(DriverBitness64, excluded, version, chosen);
        return {chosen, DriverBitness64};
    }
    // Only the text "32" asks for 32-bit drivers; other values that are not empty mean 64-bit. The
    // request is binding: if nothing is found, the other bitness is not tried.
    const TString requested = LookupString(attributes, DataConnectionAttrs::attrDriverBitness);
    if (!requested.empty()) {
        const DriverBitness bitness = requested == u"32" ? DriverBitness32 : DriverBitness64;
        ScanDrivers(bitness, excluded, version, chosen);
        return {chosen, bitness};
    }
    ScanDrivers(DriverBitness32, excluded, version, chosen);
    // When 32-bit drivers are preferred, one hit is enough and the 64-bit scan is skipped.
    if (!chosen.empty() && OdbcDrivers::Prefer32BitDrivers())
        return {chosen, DriverBitness32};
    const TString chosen32 = chosen;
    const VersionNumber version32 = version;
    // ScanDrivers only accepts versions above the one passed in, so it has to start from nothing
    // again. Otherwise a 64-bit 5.3 would lose to a 32-bit 8.0 found before, though here 64-bit
    // goes first whatever the version.
    version = VersionNumber();
    chosen = TString();
    ScanDrivers(DriverBitness64, excluded, version, chosen);
    // The 32-bit find is used only if there is no 64-bit driver, and its version is put back along
    // with its name.
    if (chosen.empty() && !chosen32.empty()) {
        version = version32;
        return {chosen32, DriverBitness32};
    }
    return {chosen, DriverBitness64};
}

bool MySQLBaseConnection::IsIncompatibleDriverError(const TString &message)
{
    // Recognised by wording alone, so a message in another language or with changed text is not
    // seen as a driver mismatch.
    return message.contains(u"Driver does not support server versions under") ||
        message.contains(u"Connection using old (pre-4.1.1) authentication protocol refused") ||
        message.contains(u"Protocol mismatch");
}

AttributeMap MySQLBaseConnection::ExtractUnknownKeychainAttributes(AttributeMap &attributes)
{
    return ProviderCallbacks::ExtractUnknownKeychainAttributes(attributes,
        {DataConnectionAttrs::attrExpectedDriverVersion, DataConnectionAttrs::attrNativeODBCProtocol,
            DataConnectionAttrs::attrSSLMode, DataConnectionAttrs::attrSSLCert});
}
