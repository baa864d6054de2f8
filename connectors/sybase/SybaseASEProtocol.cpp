/*
 * Connects to a Sybase ASE server over ODBC and lists what it holds. The builder turns connection
 * attributes into connection string parts; InitSession then prepares the session and, where
 * impersonation is demanded, sets the user's context or fails. The enumeration methods run system
 * procedures and read their rows by column position or name. Failures there are mostly logged and
 * leave a shorter list, but a linked server must be found. The session is shared state: a USE
 * stays in force for later statements, and the impersonation context can be set just once.
 */
#include "connectors/sybase/SybaseASEProtocol.h"

#include "connectors/sybase/SybaseASEDialect.h"
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/QualifiedName.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/DataConnectionAuthentication.h"
#include "platform/cordata/DataConnectionCustomization.h"
#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceCapabilityNames.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corsys/TFormatString.h"

#include <map>
#include <mutex>
#include <utility>

namespace {

constexpr int kContextCapability = 0;
constexpr uint32_t kImpersonationErrorText = 1724203736;
constexpr uint32_t kNoLinkedServerText = 2038343177;
// The server appends this many digits to the name of a session's temporary table.
constexpr std::size_t kSessionSuffixLength = 17;
constexpr const char16_t *kImpersonationFunction = u"SybaseASEProtocol::EstablishImpersonationContext";

// The closing 0 is a real entry, the same number as kContextCapability, and not an end marker:
// both users of the array take its whole length.
constexpr int kAllowableCustomizations[] = {149, 57, 62, 75, 76, 157, 158, 159, 160, 161, 169, 213, 211, 214, 215, 216,
    217, 218, 219, 220, 224, 225, 226, 227, 240, 46, 309, 310, 311, 312, 313, 314, 0};

const SybaseASEDialect &SybaseDialect()
{
    return *SybaseASEDialect::Singleton();
}

// The last column of the result with the name (any case), or -1.
int LastColumnNamed(const TupleSource &rows, const char16_t *name)
{
    int found = -1;
    for (unsigned column = 0; column < rows.GetColumnCount(); ++column) {
        if (rows.GetColumnKey(column).GetLeafValue().CompareNoCase(name) == 0)
            found = static_cast<int>(column);
    }
    return found;
}

TString TextAt(const Tuple &row, int column)
{
    // A column of -1 or past the row's end reads as empty text, so callers need no check of their
    // own for a short row.
    if (column < 0 || static_cast<std::size_t>(column) >= row.GetValueCount())
        return TString();
    return row.GetDataValue(static_cast<std::size_t>(column)).GetString();
}

} // namespace

SybaseASEProtocol::SybaseASEProtocol(const AttributeMap &attributes)
    : ConnectorProtocol(attributes, &SybaseASEProtocol::SybaseASEDSBuilder)
{
    SetCapabilities({{58, true}, {53, false}, {54, false}, {135, false}, {66, true}, {67, false}, {68, true},
        {66, true}, {27, true}, {14, true}, {142, true}, {213, false}, {145, true}, {146, false}, {46, true},
        {217, true}, {218, true}, {226, true}, {227, false}, {265, true}});
    SetBaseDialect(SybaseASEDialect::Singleton());
    LoadVersionDetails();
    LogConnection();
}

// Neither purges nor detaches: the base's destructor alone closes the link.
SybaseASEProtocol::~SybaseASEProtocol() = default;

void SybaseASEProtocol::InitSession()
{
    // The base sets up the session first, since the context is set by a statement run in it. A
    // refusal there throws out of InitSession, so setup does not complete under the connection
    // account in place of the demanded user.
    ConnectorProtocol::InitSession();
    EstablishImpersonationContext();
}

void SybaseASEProtocol::EstablishIsolationLevel()
{
    EstablishRestrictedIsolationLevel(1);
}

void SybaseASEProtocol::SetAllowableCustomizations()
{
    m_allowableCustomizations.insert(std::begin(kAllowableCustomizations), std::end(kAllowableCustomizations));
}

std::set<TString> SybaseASEProtocol::ListAllowableCustomizations()
{
    std::set<TString> names;
    for (const int capability : kAllowableCustomizations) {
        const TString name = DataSourceCapabilityNames::Singleton()->GetName(capability);
        if (!name.empty())
            names.insert(name);
    }
    return names;
}

// Has two results: it appends the connection string's parts in a fixed order, and it narrows
// attributes to those in known. NormalizeConnectionInfo calls it for the second alone, so an
// attribute newly read here must also go into known or it is dropped.
void SybaseASEProtocol::SybaseASEDSBuilder(AttributeMap &attributes, std::vector<TString> &parts)
{
    using Keys = ODBCConnectStringConstants;
    std::vector<const char16_t *> known{DataConnectionAttrs::attrClass, DataConnectionAttrs::attrServer,
        DataConnectionAttrs::attrPort, DataConnectionAttrs::attrUsername, DataConnectionAttrs::attrPassword,
        DataConnectionAttrs::attrInitialSQL, DataConnectionAttrs::attrProtocolCustomizations,
        ODBCConstants::attrODBCConnectStringExtras};
    std::map<TString, TString> settings;
    settings[TString(Keys::KEY_DRIVER)] = TFormatString(u"{%1}").arg(SybaseASEConstants::valueDriverName);
    settings[TString(u"CHARSET")] = TString(u"utf8");

    // Extras are handled before the parts are written because DRIVER and CHARSET are read back
    // from settings afterwards, so a value changed there by the extras is the one used.
    TString extras = LookupString(attributes, ODBCConstants::attrODBCConnectStringExtras);
    if (!extras.empty())
        extras = ODBCProtocol::ProcessConnectionExtras(attributes, settings, known, extras);

    if (AppConfig::GetInstance().IsServer()) {
        known.push_back(DataConnectionAttrs::attrWorkgroupAuthMode);
        // The user to impersonate is kept only on a server and only when impersonation is
        // demanded; EstablishImpersonationContext reads it later from the connection's attributes.
        if (DataConnectionAuthentication::MustImpersonate(attributes)) {
            known.push_back(DataConnectionAttrs::attrImpersonateUser);
            DataConnectionAuthentication::SetImpersonateCurrentUser(attributes, false);
        }
    }

    const TString special(Keys::SPECIAL_CHARS);
    std::vector<TString> built;
    const auto add = [&built, &special](const TString &key, const TString &value) {
        built.push_back(ODBCProtocol::FormatKeyValuePair(key, value, special, false));
    };
    add(TString(Keys::KEY_DRIVER), settings[TString(Keys::KEY_DRIVER)]);
    add(TString(Keys::KEY_SERVER), LookupString(attributes, DataConnectionAttrs::attrServer));
    add(TString(u"CHARSET"), settings[TString(u"CHARSET")]);
    known.push_back(DataConnectionAttrs::attrDatabase);
    const TString database = LookupString(attributes, DataConnectionAttrs::attrDatabase);
    if (!database.empty())
        add(TString(Keys::KEY_DATABASE), database);
    add(TString(Keys::KEY_PORT), LookupString(attributes, DataConnectionAttrs::attrPort));
    add(TString(Keys::KEY_UID), LookupString(attributes, DataConnectionAttrs::attrUsername));
    add(TString(Keys::KEY_PWD), LookupString(attributes, DataConnectionAttrs::attrPassword));
    if (!extras.empty())
        built.push_back(extras);
    parts.insert(parts.end(), built.begin(), built.end());
    ODBCProtocol::RestrictConnectionInfo(attributes, known);
}

DriverBitness SybaseASEProtocol::DetectDriverBitness(const AttributeMap &)
{
    return ODBCProtocol::MatchDriverForBitness<SybaseASEProtocol>(TString(SybaseASEConstants::valueDriverName)).second;
}

void SybaseASEProtocol::NormalizeConnectionInfo(AttributeMap &attributes)
{
    std::vector<TString> parts;
    SybaseASEDSBuilder(attributes, parts);
}

// Tells whether the connection's customizations turn impersonation on, unlike
// DataConnectionAuthentication::MustImpersonate, which tells whether it is demanded.
// EstablishImpersonationContext asks both. Without customizations, without this entry, or with any
// value but yes, the answer is false.
bool SybaseASEProtocol::MustImpersonate(const AttributeMap &attributes)
{
    const TString flattened = LookupString(attributes, DataConnectionAttrs::attrProtocolCustomizations);
    if (flattened.empty())
        return false;
    const auto customizations = DataConnectionCustomization::UnflattenCustomizations(flattened);
    const auto entry = customizations.find(TString(u"CAP_AUTH_DB_IMPERSONATE"));
    return entry != customizations.end() && entry->second == DataConnectionAttrs::valueYesAttr;
}

bool SybaseASEProtocol::IsSessionTempTableName(const TString &name)
{
    // Asks for at least two characters before the 17 digits: #t with its digits has 19 characters
    // and passes, while # with digits alone has 18 and does not. The # itself is tested by the
    // caller.
    if (name.size() <= kSessionSuffixLength + 1)
        return false;
    for (std::size_t index = name.size() - kSessionSuffixLength; index < name.size(); ++index) {
        if (name[index] < u'0' || name[index] > u'9')
            return false;
    }
    return true;
}

RefCntPtr<TupleSource> SybaseASEProtocol::RunRawQuery(const TString &statement)
{
    return RunQuery(RawQuery(statement, false, false, false, true), {});
}

void SybaseASEProtocol::UseDatabase(const AttributeMap &attributes)
{
    // Without a database name the session stays where it is. A failed USE throws, and both callers
    // log that and go on in the current database.
    const TString database = LookupString(attributes, DataConnectionAttrs::attrDatabase);
    if (database.empty())
        return;
    ExecuteSQLImmediate(TString(u"USE ") + SybaseDialect().QuoteIdentifier(database));
}

void SybaseASEProtocol::EnumerateDatabases(const AttributeMap &, std::vector<TString> &names)
{
    try {
        const RefCntPtr<TupleSource> rows = RunRawQuery(TString(u"sp_databases"));
        while (rows && rows->HasMoreTuples())
            names.push_back(TextAt(*rows->NextTuple(), 0));
    } catch (const DataSourceException &) {
        LogMessage(TLog::Warning, TString(u"SybaseASEProtocol::EnumerateDatabase Unable to enumerate Database."));
    }
}

// Ends with one name: a server called Loopback wins at once, otherwise the last one of class
// ASEnterprise, otherwise the first row. With A of another class, then B and C of class
// ASEnterprise, chosen goes from A to B to C.
void SybaseASEProtocol::EnumerateLinkedServers(const AttributeMap &, std::vector<TString> &names)
{
    TString chosen;
    try {
        const RefCntPtr<TupleSource> rows = RunRawQuery(TString(u"sp_helpserver @@servername"));
        // A result without either column names no server.
        const int nameColumn = rows ? LastColumnNamed(*rows, u"name") : -1;
        const int classColumn = rows ? LastColumnNamed(*rows, u"class") : -1;
        while (nameColumn >= 0 && classColumn >= 0 && rows->HasMoreTuples()) {
            const RefCntPtr<Tuple> row = rows->NextTuple();
            const TString server = TextAt(*row, nameColumn);
            if (server.CompareNoCase(u"Loopback") == 0) {
                chosen = server;
                break;
            }
            if (TextAt(*row, classColumn).CompareNoCase(u"ASEnterprise") == 0 || chosen.empty())
                chosen = server;
        }
    } catch (const DataSourceException &) {
        LogMessage(
            TLog::Warning, TString(u"SybaseASEProtocol::EnumerateLinkedServers Unable to enumerate linked servers."));
    }
    // Unlike the other lists this one may not end empty: a proxy table's remote name starts with a
    // server, and FormatCreateProxyTable refuses an empty one.
    if (chosen.empty())
        throw CorvaneException(LookupTStr(kNoLinkedServerText));
    names.push_back(chosen);
}

RefCntPtr<TupleSource> SybaseASEProtocol::RunEnumerateTablesQuery(const AttributeMap &attributes)
{
    try {
        UseDatabase(attributes);
    } catch (const DataSourceException &failure) {
        LogMessage(TLog::Information,
            TFormatString(u"%1: Unable to set database. Exception type: %2")
                .arg(TString(u"SybaseASEProtocol::RunEnumerateTablesQuery"))
                .arg(failure.GetTypeName()));
    }
    // Each type must arrive in single quotes within the one argument, so double quotes enclose the
    // whole.
    return RunRawQuery(TString(u"sp_tables @table_type = \"'TABLE', 'VIEW'\""));
}

void SybaseASEProtocol::EnumerateSchemas(const AttributeMap &attributes, std::vector<TString> &names)
{
    names.clear();
    try {
        const RefCntPtr<TupleSource> rows = RunEnumerateTablesQuery(attributes);
        // The result has a row for each table, so owners repeat; the set drops repeats while names
        // keeps the order of first appearance: dbo, dbo, sales gives dbo, sales.
        std::set<TString> seen;
        while (rows && rows->HasMoreTuples()) {
            const TString owner = TextAt(*rows->NextTuple(), 1);
            if (seen.insert(owner).second)
                names.push_back(owner);
        }
    } catch (const DataSourceException &failure) {
        LogMessage(TLog::Information,
            TFormatString(u"%1: Unable to enumerate schemas. Exception type: %2")
                .arg(TString(u"SybaseASEProtocol::EnumerateSchemas"))
                .arg(failure.GetTypeName()));
    }
}

// Works in three queries: the proxy tables' names, then the table list, then a probe for the
// session's own temporary tables. The first must come before the second, which is filtered by it.
// Failures are logged and the list goes on with what was read, except that a lost link in the last
// two is thrown on, as an empty list would pass for a database without tables.
RefCntPtr<TupleSource> SybaseASEProtocol::EnumerateTables(const AttributeMap &attributes)
{
    const TString function(u"SybaseASEProtocol::EnumerateTables");
    try {
        UseDatabase(attributes);
    } catch (const DataSourceException &) {
        LogMessage(TLog::Warning, function + u" Unable to set database.");
    }

    const SybaseASEDialect &dialect = SybaseDialect();
    std::set<TString> proxyTables;
    try {
        // sysobjects belongs to the current database, so USE has to come first. If this query
        // fails at the start, the set stays empty and proxy tables appear in the list.
        const RefCntPtr<TupleSource> rows = RunRawQuery(dialect.FormatSelect(
            u"name", u"sysobjects", u"type='U' and (sysstat2&2048)=2048", nullptr, nullptr, nullptr, -1.0, ST_RECORDS));
        while (rows && rows->HasMoreTuples()) {
            const RefCntPtr<Tuple> row = rows->NextTuple();
            if (row->GetValueCount() > 0 && !row->GetDataValue(0).IsSpecial())
                proxyTables.insert(row->GetDataValue(0).GetString());
        }
    } catch (const DataSourceException &) {
        LogMessage(TLog::Warning, function + u" Unable to identify Proxy tables.");
    }

    std::vector<QualifiedName> tables;
    // Keyed by the short name, so the #orders tables of several sessions make one entry and one
    // probe.
    std::map<TString, std::pair<TString, TString>> candidates;
    const TString schema = LookupString(attributes, DataConnectionAttrs::attrSchema);
    try {
        const RefCntPtr<TupleSource> rows = RunEnumerateTablesQuery(attributes);
        while (rows && rows->HasMoreTuples()) {
            const RefCntPtr<Tuple> row = rows->NextTuple();
            const TString database = TextAt(*row, 0);
            const TString owner = TextAt(*row, 1);
            const TString name = TextAt(*row, 2);
            if (!schema.empty() && owner != schema)
                continue;
            if (proxyTables.count(name) != 0) {
                LogMessage(TLog::Information,
                    TFormatString(u"SybaseASEProtocol::EnumerateTables suppressed Proxy table: %1").arg(name));
                continue;
            }
            // tempdb holds the temporary tables of other sessions as well, and the row does not
            // tell whether one is this session's. #orders followed by 17 digits is held back as
            // #orders until the probe below.
            if (database == u"tempdb" && name.startsWith(u"#") && IsSessionTempTableName(name)) {
                const TString shortName(name.substr(0, name.size() - kSessionSuffixLength));
                candidates[shortName] = {owner, shortName};
                continue;
            }
            tables.push_back(QualifiedName({owner, name}));
        }
    } catch (const DataSourceException &failure) {
        LogMessage(TLog::Warning, function + u" Unable to get table list.");
        if (failure.GetType() == DataSourceExceptionTypes::kLinkFailure)
            throw;
    }

    if (!candidates.empty()) {
        TString statement;
        for (const auto &[shortName, candidate] : candidates) {
            // object_id resolves a short name within this session, so it gives NULL for a table
            // that only another session has. The name is selected beside it because rows are
            // matched to candidates by name and not by position.
            const TString literal = dialect.QuoteStringLiteral(shortName);
            const TString list = dialect.FormatSelectMember(literal, TString(u"tbl_name")) + u", " +
                dialect.FormatSelectMember(TString(u"object_id(") + literal + u")", TString(u"obj_id"));
            const TString select =
                dialect.FormatSelect(list.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, -1.0, ST_RECORDS);
            statement =
                statement.empty() ? select : dialect.FormatUnion({statement, select}, TString(), false, TString());
        }
        try {
            const RefCntPtr<TupleSource> rows = RunRawQuery(statement);
            while (rows && rows->HasMoreTuples()) {
                const RefCntPtr<Tuple> row = rows->NextTuple();
                if (row->GetValueCount() < 2 || row->GetDataValue(1).IsSpecial())
                    continue;
                const auto found = candidates.find(TextAt(*row, 0));
                if (found != candidates.end())
                    tables.push_back(QualifiedName({found->second.first, found->second.second}));
            }
        } catch (const DataSourceException &failure) {
            LogMessage(TLog::Warning, function + u" Unable to enumerate session temp tables.");
            if (failure.GetType() == DataSourceExceptionTypes::kLinkFailure)
                throw;
        }
    }
    return Protocol::MakeEnumerateTablesTupleSource(tables);
}

void SybaseASEProtocol::EnumerateStoredProcColumns(
    const AttributeMap &attributes, const QualifiedName &procedure, std::vector<MetadataRecord> &records)
{
    ConnectorProtocol::EnumerateStoredProcColumns(attributes, procedure, records);
    // @region gets the alias _region, since a proxy table marks the columns that are a procedure's
    // parameters with a leading underscore, and the local name region. The remote name keeps its
    // @, and records without one are left as the base filled them.
    for (MetadataRecord &record : records) {
        if (record.GetRemoteAlias().startsWith(u"@"))
            record.SetRemoteAlias(u"_" + record.GetRemoteAlias().mid(1));
        if (record.GetRemoteName().startsWith(u"@"))
            record.SetLocalName(QualifiedName::ParseUnquoted(record.GetRemoteName().mid(1)));
    }
}

// Sets the user's context once, or throws: on return either no impersonation was demanded or the
// context is in place. The checks on the connection, the user and the statement all come before
// the query, so a refusal sends nothing to the server.
void SybaseASEProtocol::EstablishImpersonationContext()
{
    const TString function(kImpersonationFunction);
    const AttributeMap attributes = GetConnectionInfo();
    if (!DataConnectionAuthentication::MustImpersonate(attributes))
        return;
    // Demanded but not to be had: running on with the connection account's rights would show the
    // viewer what the account may see.
    if (!MustImpersonate(attributes) || !HasCapability(kContextCapability)) {
        LogMessage(TLog::Warning, function + u": Impersonation is required but not enabled for this connection.");
        DataConnectionAuthentication::ThrowImpersonationError(
            kImpersonationErrorText, DataSourceExceptionTypes::kConnectFailure);
    }
    DataConnectionAuthentication::ValidateImpersonationAttributes(attributes);

    const TString user = LookupString(attributes, DataConnectionAttrs::attrImpersonateUser);
    // A dialect that is not a SQLDialect gives the same empty statement as one that cannot
    // impersonate, and both are refused.
    const auto *dialect = dynamic_cast<const SQLDialect *>(GetBaseDialect());
    const TString statement = dialect ? dialect->FormatExecuteAsUser(user, TString()) : TString();
    if (statement.empty()) {
        LogMessage(
            TLog::Information, function + u": We have a SybaseASE dialect which does not support impersonation.");
        DataConnectionAuthentication::ThrowImpersonationError(
            kImpersonationErrorText, DataSourceExceptionTypes::kConnectFailure);
    }

    // Held from the test to the setting of the flag; otherwise two threads could both find it
    // unset and each run the statement.
    const std::lock_guard<TRecursiveMutex> lock(m_impersonationMutex);
    // A second call is refused even for the same user, and with the type of a lost link, not of a
    // failed connect.
    if (m_impersonationEstablished) {
        LogMessage(TLog::Information,
            function +
                u": We have already established the impersonation context and cannot establish it again for this "
                u"session. Attempting to disconnect.");
        DataConnectionAuthentication::ThrowImpersonationError(
            kImpersonationErrorText, DataSourceExceptionTypes::kLinkFailure);
    }
    try {
        RunQuery(RawQuery(statement, true, false, false, true), {});
    } catch (const DataSourceException &failure) {
        LogMessage(TLog::Information, function + u": Failed to establish impersonation execution context.");
        // Keeps the failure's own type, so a lost link is still seen as one by callers that test
        // for it.
        DataConnectionAuthentication::ThrowImpersonationError(kImpersonationErrorText, failure.GetType());
    }
    // Set only after the statement has succeeded, so a failed attempt leaves the flag clear.
    m_impersonationEstablished = true;
    LogMessage(TLog::Information, function + u": Successfully established impersonation execution context.");
}
