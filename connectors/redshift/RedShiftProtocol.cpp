/*
 * Connects to Redshift over ODBC and reads its schemas, tables and foreign keys. NewProtocol opens
 * a first connection, asks it for the cluster's node layout and, when the recorded layout differs,
 * replaces it with one whose fetch size suits the answer. Both go through
 * RedShiftConnectionStringBuilder, which turns attributes into ODBC key/value parts and restricts
 * the attributes to a surviving set. Capability flags, set in the constructor by driver, later
 * choose between catalog SQL and the inherited metadata calls. Table and foreign key reads also
 * fall back to the inherited calls when their catalog query fails.
 */
#include "connectors/redshift/RedShiftProtocol.h"

#include "connectors/redshift/RedShiftDialect.h"
#include "platform/corcore/HexEncode.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/QualifiedName.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/DataConnectionAuthentication.h"
#include "platform/cordata/DataConnectionCustomization.h"
#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/OdbcDiagnostics.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceCapabilityNames.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecord.h"

#include <map>

namespace {

// Capability numbers. 363 is tested by number on a live protocol and by its registered name in the
// flattened customizations; 251 and 255 are switched per driver in the constructor.
constexpr int kSingleNodeCustomization = 363;
constexpr int kTriggerForeignKeys = 251;
constexpr int kTempTableSchema = 255;
constexpr const char16_t *kSingleNodeQuery = u"select count(*) from stv_slices;";
constexpr const char16_t *kUserChars = u"\"';%";

using RedShiftSettings = std::map<TString, TString>;

// Schema and table names spliced into the SQL below are quoted here, so a quote character inside a
// name follows the dialect's literal rules.
TString Literal(const TString &text)
{
    return RedShiftDialect::Singleton()->QuoteStringLiteral(text);
}

RefCntPtr<TupleSource> RunCatalogQuery(ProtocolBase &protocol, const TString &text)
{
    return protocol.RunQuery(RawQuery(text, false, false, false, true), {});
}

// The caller's two maps as the matcher compares them: prefer and allow alike, no node layout.
AttributeMap ForMatching(AttributeMap attributes)
{
    // The parameter is a by-value copy, so rewriting the mode and erasing the layout leave the
    // caller's map as it was. The layout has to go because NewProtocol adds it itself: a tuned
    // connection carries it while the request that led to it may not.
    const auto ssl = attributes.find(DataConnectionAttrs::attrSSLMode);
    if (ssl != attributes.end() && ssl->second == DataConnectionAttrs::valueSSLPrefer)
        ssl->second = TString(DataConnectionAttrs::valueSSLAllow);
    attributes.erase(RedShiftConstants::attrSingleNode);
    return attributes;
}

// The query is assembled as head, table literal, a schema condition, schema literal, tail; the
// parentheses opened here are closed by the later pieces, so none can be edited alone. A foreign
// key is found through its three triggers: pt is the insert check on the referencing table, pt1
// and pt2 the update and delete checks on the referenced one, tied together by constraint name.
// ReadForeignKeys reads the columns by position: 0 arguments, 1 their count, 2 referenced table, 3
// referenced schema.
const char16_t *const kForeignKeyQueryHead =
    u"SELECT pt.tgargs, pt.tgnargs, pc1.relname, pn.nspname\n"
    u"FROM  pg_catalog.pg_class pc, pg_catalog.pg_proc pp1, pg_catalog.pg_proc pp2,\n"
    u"pg_catalog.pg_trigger pt1, pg_catalog.pg_trigger pt2, pg_catalog.pg_proc pp,\n"
    u"pg_catalog.pg_trigger pt, pg_catalog.pg_class pc1, pg_catalog.pg_namespace pn,\n"
    u"pg_catalog.pg_namespace pn1\n"
    u"WHERE pt.tgrelid = pc.oid AND pp.oid = pt.tgfoid AND pt1.tgconstrrelid = pc.oid\n"
    u" AND pp1.oid = pt1.tgfoid AND pt2.tgfoid = pp2.oid AND pt2.tgconstrrelid = pc.oid\n"
    u" AND ((pc.relname= ";
const char16_t *const kForeignKeyQueryTail =
    u")\n"
    u" AND (pp.proname LIKE '%ins') AND (pp1.proname LIKE '%upd') AND (pp2.proname LIKE '%del')\n"
    u" AND (pt1.tgrelid=pt.tgconstrrelid) AND (pt1.tgconstrname=pt.tgconstrname)\n"
    u" AND (pt2.tgrelid=pt.tgconstrrelid) AND (pt2.tgconstrname=pt.tgconstrname)\n"
    u" AND (pt.tgconstrrelid=pc1.oid) AND (pc1.relnamespace=pn.oid));";

// What a single-node cluster answers to the slice count: the query's failure holds the server's
// text among the driver's records, after the failing call's own message.
bool IsSingleNodeError(const CorvaneException &failure)
{
    // Each message is checked because the server's text may sit in a later record than the first.
    // Both forms are matched by fragments, so the numbers in "ERROR: Fetch size 10000 exceeds the
    // limit of 1000" may vary.
    for (const TString &message : failure.GetMessages()) {
        const TString text = OdbcDiagnostics::DescribedMessage(message);
        if ((text.startsWith(u"ERROR: Fetch size") && text.contains(u"exceeds the limit of")) ||
            (text.startsWith(u"ERROR:") && text.contains(u"Fetch ALL is not supported on single-node clusters")))
            return true;
    }
    return false;
}

} // namespace

// The base class gets the string builder as a callback, with the default driver locator. The
// attributes passed to the callback are a working map that the builder rewrites.
RedShiftProtocol::RedShiftProtocol(const AttributeMap &attributes)
    : ConnectorProtocol(attributes, [](AttributeMap &working, std::vector<TString> &parts) {
        RedShiftConnectionStringBuilder(working, parts, RedShiftDriverResolver::DriverLocator());
    })
{
    // The driver decides how metadata is read later. With the PostgreSQL driver 251 is on, so
    // ReadForeignKeys queries the trigger catalog; with Amazon's driver 251 is off and the
    // inherited call is used, while 255 turns on the schema lookup for temp tables in
    // ReadMetadataImpl. With neither driver these flags stay as the base class left them.
    if (RedShiftDriverResolver::UsesPostgreSQLDriver())
        SetCapabilities({{251, true}});
    else if (RedShiftDriverResolver::UsesAmazonDriver())
        SetCapabilities({{248, false}, {251, false}, {244, true}, {243, true}, {245, false}, {255, true}});
    SetCapabilities({{207, true}, {158, true}, {164, true}});
    UseMetadataRewriting({TString(), u"RedShiftProtocol::ReadMetadataImpl"});
    LoadVersionDetails();
    LogConnection();
}

// Connects, detects the layout, and reconnects only if the recorded value differs from the
// detected one. With nothing recorded on a multi-node cluster, the first connection uses
// Fetch=1000, detection gives no, and the second uses Fetch=10000. An unrecorded layout differs
// from either answer, so it leads to a second connection even on a single node.
RefCntPtr<IProtocol> RedShiftProtocol::NewProtocol(const AttributeMap &attributes)
{
    AttributeMap tuned = attributes;
    RefCntPtr<RedShiftProtocol> first(new RedShiftProtocol(attributes));
    const TString recorded = LookupString(attributes, RedShiftConstants::attrSingleNode);
    const TString detected(
        IsSingleNode(first, attributes) ? DataConnectionAttrs::valueYesAttr : DataConnectionAttrs::valueNoAttr);
    if (recorded == detected)
        return first;
    tuned[RedShiftConstants::attrSingleNode] = detected;
    // Drops this reference to the first connection before the second is opened, so the two need
    // not be held at once. That is why the fallback below must connect anew instead of returning
    // the first.
    first = nullptr;
    try {
        return new RedShiftProtocol(tuned);
    } catch (const DataSourceException &failure) {
        LogMessage(TLog::Information,
            TString(u"RedShiftProtocol::NewProtocol: Unable to connect using the tuned connection parameters, "
                    u"reverting to the original. Error:") +
                failure.GetMessage());
    }
    // Reached only when the tuned attempt threw; a failure of this attempt goes to the caller.
    return new RedShiftProtocol(attributes);
}

// Answers in order of cost: the capability on the protocol, the customization in the attributes,
// then a query. The answer is false only when the query returns a slice count other than 2; a null
// protocol, an empty result or an unrecognized failure gives true, which leads to the smaller
// fetch size.
bool RedShiftProtocol::IsSingleNode(RefCntPtr<RedShiftProtocol> protocol, const AttributeMap &attributes)
{
    const TString function(u"RedShiftProtocol::IsSingleNode");
    const TString forced = function + u": Forcing single-node instance optimizations.";
    if (protocol && protocol->HasCapability(kSingleNodeCustomization)) {
        LogMessage(TLog::Information, forced);
        return true;
    }
    // The capability may not be set on the protocol, or there may be no protocol, so the caller's
    // attributes are read for the same switch under its name.
    const auto customizations = DataConnectionCustomization::UnflattenCustomizations(
        LookupString(attributes, DataConnectionAttrs::attrProtocolCustomizations));
    const auto named = customizations.find(DataSourceCapabilityNames::Singleton()->GetName(kSingleNodeCustomization));
    if (named != customizations.end() && named->second == DataConnectionAttrs::valueYesAttr) {
        LogMessage(TLog::Information, forced);
        return true;
    }
    if (!protocol)
        return true;

    LogMessage(TLog::Information,
        function + u": running command: '" + kSingleNodeQuery +
            u"' to determine whether this is a single node instance.");
    try {
        const RefCntPtr<TupleSource> rows = RunCatalogQuery(*protocol, TString(kSingleNodeQuery));
        if (!rows || !rows->HasMoreTuples())
            return true;
        const RefCntPtr<Tuple> row = rows->NextTuple();
        if (!row || row->GetValueCount() == 0)
            return true;
        // Only a count of exactly 2 is taken as single node: 2 gives true, 4 gives false.
        if (row->GetDataValue(0).GetInt() == 2) {
            LogMessage(TLog::Information, function + u": Detected single-node instance.");
            return true;
        }
        LogMessage(TLog::Information, function + u": Detected multi-node instance.");
        // The one path that answers multi-node, and so the one that leads to Fetch=10000.
        return false;
    } catch (const DataSourceException &failure) {
        const TString message = failure.GetMessage();
        // The failure can itself be the answer: a connection opened with a large fetch size may be
        // refused by a single-node cluster even for this one-row count.
        if (IsSingleNodeError(failure)) {
            LogMessage(TLog::Warning, function + u": Detected single-node instance.");
            return true;
        }
        // Either answer connects; single node, as the fallback line says.
        LogMessage(TLog::Warning,
            function +
                u": Warning Error message not recognized, defaulting to multi-node. Query failed with exception: " +
                message + u".");
    } catch (const CorvaneException &failure) {
        LogMessage(TLog::Information,
            function + u": Warning - Error trying to determine node configuration. Query failed with exception: " +
                failure.GetMessage() + u".");
    }
    LogMessage(TLog::Information, function + u": Defaulting to single-node instance.");
    return true;
}

// Fills parts with the connection string's pairs in a fixed order and rewrites attributes in
// place. Callers rely on both effects: the constructor's callback needs the parts,
// NormalizeConnectionInfo only the rewritten attributes. The surviving list is built up along the
// way and applied last, since values such as the server and port are read from attributes until
// then.
void RedShiftProtocol::RedShiftConnectionStringBuilder(AttributeMap &attributes, std::vector<TString> &parts,
    const RedShiftDriverResolver::DriverLocatorInterface &locator)
{
    using Keys = ODBCConnectStringConstants;
    std::vector<const char16_t *> surviving{DataConnectionAttrs::attrClass, DataConnectionAttrs::attrServer,
        DataConnectionAttrs::attrPort, DataConnectionAttrs::attrUsername, DataConnectionAttrs::attrPassword,
        DataConnectionAttrs::attrInitialSQL, ODBCConstants::attrODBCConnectStringExtras,
        DataConnectionAttrs::attrProtocolCustomizations, RedShiftConstants::attrSingleNode,
        DataConnectionAttrs::attrSSLMode};
    DataConnectionAuthentication::SetImpersonateAttributes(attributes, surviving);
    surviving.push_back(DataConnectionAttrs::attrDatabase);

    // Driver settings are gathered here first, so that ProcessConnectionExtras receives the whole
    // set before any of it is written to parts.
    RedShiftSettings tuned;
    const TString driver = RedShiftDriverResolver::GetDriverInformation(locator).driverName;
    const bool amazon = RedShiftDriverResolver::IsAmazonDriver(driver);
    tuned[TString(Keys::KEY_DRIVER)] = driver;
    tuned[TString(u"BOOLSASCHAR")] = TString(u"0");
    tuned[TString(u"UseDeclareFetch")] = TString(u"1");
    const TString singleNode = LookupString(attributes, RedShiftConstants::attrSingleNode);
    // A missing layout counts as single node, so an undetected cluster starts with Fetch=1000;
    // only a recorded value other than yes gives 10000.
    const bool single = singleNode.empty() || singleNode == DataConnectionAttrs::valueYesAttr;
    tuned[TString(u"Fetch")] = TString(single ? u"1000" : u"10000");

    // Prefer stays prefer: allow would try an unencrypted link first. Amazon's driver takes
    // require in its place.
    TString ssl = LookupString(attributes, DataConnectionAttrs::attrSSLMode).trimmed();
    // The substitution touches only the value sent to the driver. The caller's attribute is merely
    // trimmed, and only if present: with Amazon's driver " prefer " is stored as prefer but sent
    // as require. An absent mode sends the default without adding an attribute, so a later
    // comparison of attributes does not see a mode nobody chose.
    if (ssl.empty())
        ssl = TString(DataConnectionAttrs::valueSSLDefault);
    else if (amazon && ssl == DataConnectionAttrs::valueSSLPrefer)
        ssl = TString(DataConnectionAttrs::valueSSLRequire);
    if (attributes.count(DataConnectionAttrs::attrSSLMode) != 0)
        attributes[DataConnectionAttrs::attrSSLMode] =
            LookupString(attributes, DataConnectionAttrs::attrSSLMode).trimmed();
    tuned[TString(DataConnectionAttrs::attrSSLMode)] = ssl;

    TString extras = LookupString(attributes, ODBCConstants::attrODBCConnectStringExtras);
    if (!extras.empty())
        extras = ODBCProtocol::ProcessConnectionExtras(attributes, tuned, surviving, extras);

    const TString special(Keys::SPECIAL_CHARS);
    const auto add = [&parts](const TString &key, const TString &value, const TString &chars, bool brace) {
        parts.push_back(ODBCProtocol::FormatKeyValuePair(key, value, chars, brace));
    };
    // The driver name is wrapped in braces by hand, so the formatter is told not to brace it.
    add(TString(Keys::KEY_DRIVER), TString(u"{") + tuned[TString(Keys::KEY_DRIVER)] + u"}", special, false);
    add(TString(amazon ? u"Servername" : Keys::KEY_SERVER), LookupString(attributes, DataConnectionAttrs::attrServer),
        special, false);
    // The database pair is left out when empty, whereas server, port, user and password are
    // written even if blank.
    const TString database = LookupString(attributes, DataConnectionAttrs::attrDatabase);
    if (!database.empty())
        add(TString(Keys::KEY_DATABASE), database, special, false);
    add(TString(Keys::KEY_PORT), LookupString(attributes, DataConnectionAttrs::attrPort), special, false);
    // User and password are formatted against their own character set instead of the ODBC special
    // characters, and the brace flag is on only for the password with Amazon's driver.
    add(TString(Keys::KEY_UID), LookupString(attributes, DataConnectionAttrs::attrUsername), TString(kUserChars),
        false);
    add(TString(Keys::KEY_PWD), LookupString(attributes, DataConnectionAttrs::attrPassword), TString(kUserChars),
        amazon);
    // The keys are listed by hand because the map also holds the driver and SSL mode, which are
    // written separately; looping over the whole map would repeat them.
    for (const char16_t *key : {u"BOOLSASCHAR", u"UseDeclareFetch", u"Fetch"})
        add(TString(key), tuned[TString(key)], special, false);
    add(TString(DataConnectionAttrs::attrSSLMode), tuned[TString(DataConnectionAttrs::attrSSLMode)], special, false);
    // The processed extras go in as one ready-made part after all the pairs, not through the
    // formatter.
    if (!extras.empty())
        parts.push_back(extras);
    ODBCProtocol::RestrictConnectionInfo(attributes, surviving);
}

// Runs the builder for its effect on the attributes alone and discards the parts, so normalized
// attributes match what a real connection would keep. Driver detection runs here too, as the
// builder needs the driver name.
void RedShiftProtocol::NormalizeConnectionInfo(AttributeMap &attributes)
{
    std::vector<TString> parts;
    RedShiftConnectionStringBuilder(attributes, parts, RedShiftDriverResolver::DriverLocator());
}

// The attributes play no part: the answer is that of the default driver. The cast requires the
// resolver's bitness values to line up with DriverBitness.
DriverBitness RedShiftProtocol::DetectDriverBitness(const AttributeMap &)
{
    return static_cast<DriverBitness>(RedShiftDriverResolver::GetDefaultDriverInformation().bitness);
}

// Tries the attributes as given, then again after ForMatching. One side with prefer and a recorded
// layout and the other with allow and none fail the first comparison but can pass the second. A
// different class rules out a match before either.
bool RedShiftProtocol::MatchesConnectionAttr(const AttributeMap &left, const AttributeMap &right)
{
    if (LookupString(left, DataConnectionAttrs::attrClass) != LookupString(right, DataConnectionAttrs::attrClass))
        return false;
    if (SQLODBCProtocol::MatchesConnectionAttr(left, right))
        return true;
    return SQLODBCProtocol::MatchesConnectionAttr(ForMatching(left), ForMatching(right));
}

// Offers the single-node switch by name; SetAllowableCustomizations admits the same switch by
// number. The two must stay in step, or a customization would be listed but not accepted, or the
// reverse.
std::set<TString> RedShiftProtocol::ListAllowableCustomizations()
{
    std::set<TString> names = SQLODBCProtocol::ListAllowableCustomizations();
    names.insert(DataSourceCapabilityNames::Singleton()->GetName(kSingleNodeCustomization));
    return names;
}

void RedShiftProtocol::SetAllowableCustomizations()
{
    ConnectorProtocol::SetAllowableCustomizations();
    m_allowableCustomizations.insert(kSingleNodeCustomization);
}

// Appends to names without clearing it, in the server's name order, leaving out hidden schemas.
// The attributes are ignored, and an exception from the query is passed on to the caller.
void RedShiftProtocol::EnumerateSchemas(const AttributeMap &, std::vector<TString> &names)
{
    const TString query(u"SELECT DISTINCT nspname FROM pg_namespace ORDER BY 1;");
    LogMessage(TLog::Information,
        TString(u"RedShiftProtocol::EnumerateSchemas: running command ") + query + u" to enumerate schemas");
    const RefCntPtr<TupleSource> rows = RunCatalogQuery(*this, query);
    while (rows && rows->HasMoreTuples()) {
        const TString name = rows->NextTuple()->GetDataValue(0).GetString();
        if (!IsHiddenSchema(name))
            names.push_back(name);
    }
}

// Widens the session's search path, then lists tables and views from pg_table_def, which shows
// only schemas on that path. The path stays changed on this connection afterwards. If the listing
// query fails, the inherited enumeration answers instead; an empty result is returned as it is.
RefCntPtr<TupleSource> RedShiftProtocol::EnumerateTables(const AttributeMap &attributes)
{
    const TString function(u"RedShiftProtocol::EnumerateTables");
    std::vector<TString> schemas;
    EnumerateSchemas(attributes, schemas);
    TString path;
    bool hasPublic = false;
    // Public is matched in any case and moved to the front in lower case, the rest keep their
    // order: a, PUBLIC, b becomes 'public','a','b'.
    for (const TString &schema : schemas) {
        if (schema.toLower() == u"public") {
            hasPublic = true;
            continue;
        }
        path += (path.empty() ? TString() : TString(u",")) + Literal(schema);
    }
    if (hasPublic)
        path = Literal(TString(u"public")) + (path.empty() ? TString() : TString(u",") + path);
    // A failure here is only logged: the listing still runs, against whatever path the session
    // already has.
    try {
        ExecuteSQLImmediate(TString(u"set search_path to ") + path + u";");
    } catch (const DataSourceException &failure) {
        LogMessage(TLog::Warning, function + u": Warning. Query failed with exception " + failure.GetMessage() + u".");
    }

    // The join to pg_class is by table name alone, so a name used in two schemas meets several
    // rows; distinct folds the repeats. The privilege test keeps out tables the user cannot select
    // from.
    TString query(u"select distinct cast(td.schemaname as varchar), cast(td.tablename as varchar) from pg_table_def "
                  u"td left join pg_class c on td.tablename = c.relname where c.relkind in ('r','v') and "
                  u"has_table_privilege(td.schemaname+'.'+td.tablename,'select')");
    const TString schema = LookupString(attributes, DataConnectionAttrs::attrSchema);
    if (!schema.empty())
        query += TString(u" and td.schemaname = ") + Literal(schema);
    const TString table = LookupString(attributes, DataConnectionAttrs::attrTablename);
    if (!table.empty())
        query += TString(u" and td.tablename = ") + Literal(table);
    try {
        LogMessage(TLog::Information, function + u": running command " + query + u" to enumerate the table");
        const RefCntPtr<TupleSource> rows = RunCatalogQuery(*this, query);
        // Names are collected in full before the result is built, so a failure halfway through the
        // rows falls back without handing out a partial list.
        std::vector<QualifiedName> names;
        while (rows && rows->HasMoreTuples()) {
            const RefCntPtr<Tuple> row = rows->NextTuple();
            names.push_back(QualifiedName({row->GetDataValue(0).GetString(), row->GetDataValue(1).GetString()}));
        }
        return Protocol::MakeEnumerateTablesTupleSource(names);
    } catch (const DataSourceException &failure) {
        LogMessage(TLog::Warning, function + u": Warning. Query failed with exception " + failure.GetMessage() + u".");
    }
    return ConnectorProtocol::EnumerateTables(attributes);
}

// A table named without a schema may be a temp table, so its schema is looked up first when
// capability 255 is on. The lookup writes to a copy; if it finds nothing, the schema stays empty
// and the read goes ahead.
void RedShiftProtocol::ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records)
{
    AttributeMap copy = attributes;
    if (LookupString(copy, DataConnectionAttrs::attrSchema).empty() &&
        !LookupString(copy, DataConnectionAttrs::attrTablename).empty() &&
        HasCapability(kTempTableSchema))
        SetSchemaForTempTable(copy);
    ConnectorProtocol::ReadMetadataImpl(copy, records);
}

void RedShiftProtocol::SetSchemaForTempTable(AttributeMap &attributes)
{
    const TString function(u"RedShiftProtocol::SetSchemaForTempTable");
    // Captures by reference, so each call shows the schema held at that moment: the earlier one in
    // the warning, the new one in the debug line.
    const auto current = [&attributes] {
        return LookupString(attributes, DataConnectionAttrs::attrSchema) + u"." +
            LookupString(attributes, DataConnectionAttrs::attrTablename) + u".";
    };
    try {
        AttributeMap listing = attributes;
        // The inherited listing is called explicitly, not this class's override, which would query
        // pg_table_def and return two-part names instead of the four-column rows read below.
        // System tables are included so that temp schemas are not filtered out.
        listing[ProtocolQueryAttributes::attrIncludeSystemTables] = TString(u"true");
        const RefCntPtr<TupleSource> rows = ConnectorProtocol::EnumerateTables(listing);
        const TString table = LookupString(attributes, DataConnectionAttrs::attrTablename);
        bool found = false;
        while (rows && rows->HasMoreTuples()) {
            const RefCntPtr<Tuple> row = rows->NextTuple();
            // The listing reads the name as a pattern ('_' is any character): only the table itself counts.
            const TString *name = row->GetDataValue(2).GetStringIfText();
            if (!name || *name != table)
                continue;
            // The last matching row wins: if the table appears under pg_temp_1 and then pg_temp_2,
            // the warning names the first and the attribute ends as the second.
            if (found)
                LogMessage(TLog::Warning, function + u": Warning. Multiple schemas found for temp table: " + current());
            // Rows are (catalog, schema, table, type): a row that names a schema gives it.
            const TString *schema = row->GetDataValue(1).GetStringIfText();
            if (!schema || schema->empty())
                continue;
            attributes[DataConnectionAttrs::attrSchema] = *schema;
            found = true;
            LogMessage(TLog::Debug, function + u": found: " + current());
        }
    } catch (const CorvaneException &failure) {
        LogMessage(TLog::Warning,
            function + u": Warning. Failed to determine the schema for a temp table: " + failure.GetMessage() + u".");
    }
}

// Matching is case-sensitive. The prefix includes the trailing underscore, so pg_temp_3 is hidden
// while pg_temporary is not; pg_catalog also remains visible.
bool RedShiftProtocol::IsHiddenSchema(const TString &name)
{
    return name == u"pg_internal" || name == u"pg_toast" || name == u"pg_temp" || name.startsWith(u"pg_temp_");
}

// Decodes the hex text and cuts it at zero bytes, each string needing its own terminator.
// "61006200" with count 2 gives "a" and "b"; with count 3 the third search finds no terminator and
// the result is false with arguments empty. A count of 0 succeeds with no strings, and bytes
// beyond the count are ignored.
bool RedShiftProtocol::SplitTriggerArguments(const TString &hex, int count, std::vector<TString> &arguments)
{
    arguments.clear();
    std::string bytes;
    if (count < 0 || !HexDecode(hex, bytes))
        return false;
    // A row with fewer strings than its count is skipped whole: nothing of it is kept.
    std::vector<TString> split;
    size_t start = 0;
    for (int i = 0; i < count; ++i) {
        const size_t end = bytes.find('\0', start);
        if (end == std::string::npos)
            return false;
        split.push_back(TString::fromUtf8(bytes.substr(start, end - start)));
        start = end + 1;
    }
    arguments = std::move(split);
    return true;
}

// Argument 0 names the key, and column pairs start at index 4, local column first, then the
// referenced one. Eight arguments give pairs (4,5) and (6,7), thus two records under one name. The
// bound count - 1 drops an unpaired last argument, and with fewer than six the loop never runs, so
// arguments[0] is not touched on an empty list.
void RedShiftProtocol::AppendForeignKeys(const std::vector<TString> &arguments, const TString &schema,
    const TString &table, const TString &referencedSchema, const TString &referencedTable,
    std::vector<MetadataRecord> &records)
{
    const int count = static_cast<int>(arguments.size());
    for (int i = 4; i < count - 1; i += 2) {
        MetadataRecord record(MetadataRecordClass::ForeignKey, arguments[0], 0, DT_UNKNOWN);
        record.SetLocalName(QualifiedName({schema, table, arguments[i]}));
        record.SetParentName(QualifiedName({referencedSchema, referencedTable, arguments[i + 1]}));
        records.push_back(record);
    }
}

// Uses the trigger query when capability 251 is on, otherwise the inherited call. Each row is one
// constraint, which SplitTriggerArguments unpacks and AppendForeignKeys turns into one record per
// column pair.
void RedShiftProtocol::ReadForeignKeys(const AttributeMap &attributes, std::vector<MetadataRecord> &records)
{
    const TString function(u"RedShiftProtocol::ReadForeignKeys");
    LogMessage(TLog::Information, function + u" begin");
    if (!HasCapability(kTriggerForeignKeys)) {
        ConnectorProtocol::ReadForeignKeys(attributes, records);
        return;
    }
    try {
        const TString schema = LookupString(attributes, DataConnectionAttrs::attrSchema);
        const TString table = LookupString(attributes, DataConnectionAttrs::attrTablename);
        const TString query = TString(kForeignKeyQueryHead) + Literal(table) +
            u") AND (pn1.oid = pc.relnamespace) AND (pn1.nspname = " + Literal(schema) + kForeignKeyQueryTail;
        const RefCntPtr<TupleSource> rows = RunCatalogQuery(*this, query);
        while (rows && rows->HasMoreTuples()) {
            const RefCntPtr<Tuple> row = rows->NextTuple();
            std::vector<TString> arguments;
            // A row whose arguments cannot be unpacked is passed over, so one malformed constraint
            // does not cost the others.
            if (!SplitTriggerArguments(
                    row->GetDataValue(0).GetString(), static_cast<int>(row->GetDataValue(1).GetInt()), arguments))
                continue;
            // Columns 3 and 2 are swapped relative to the select list because the schema parameter
            // comes before the table.
            AppendForeignKeys(
                arguments, schema, table, row->GetDataValue(3).GetString(), row->GetDataValue(2).GetString(), records);
        }
    } catch (const CorvaneException &failure) {
        LogMessage(TLog::Warning, function + u" Received exception:" + failure.GetMessage());
        LogMessage(TLog::Warning, function + u" System catalog query failed. Trying again using ODBC API call.");
        ConnectorProtocol::ReadForeignKeys(attributes, records);
    }
}
