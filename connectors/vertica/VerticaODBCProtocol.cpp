/*
 * Connects to the server over ODBC: it builds the connect string, prepares the session and reads
 * key constraints from the catalogue. The base constructor receives VerticaDSBuilder, which turns
 * attributes into connect string parts and then cuts the attributes down to the kept list.
 * InitSession sets capabilities and stores the server's session identifier. ReadStatistics is a
 * separate step that quotes its literals through the dialect set in the constructor, and it
 * reports its query errors to the log rather than to the caller.
 */
#include "connectors/vertica/VerticaODBCProtocol.h"

#include "connectors/frame/ProviderCallbacks.h"
#include "connectors/vertica/VerticaDialect.h"
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/QualifiedName.h"
#include "platform/corcore/Tuple.h"
#include "platform/corcore/VersionNumber.h"
#include "platform/cordata/BaseDialect.h"
#include "platform/cordata/DataConnectionAuthentication.h"
#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corsys/TFormatString.h"

#include <map>

namespace {

constexpr int kNewDriverCapability = 236;
constexpr int kNoStatistics = 249;
constexpr const char16_t *kPasswordSpecialChars = u"\";";
constexpr const char16_t *kResultBufferSize = u"RESULTBUFFERSIZE";
constexpr const char16_t *kStatisticsFunction = u"VerticaODBCProtocol::ReadStatistics";

// Both catalogue reads build their statement here, so they run with the same flags.
RawQuery CatalogQuery(const TString &text)
{
    return RawQuery(text, false, false, false, true);
}

// The last column of the result with the name, or -1.
int ColumnNamed(const TupleSource &rows, const char16_t *name)
{
    int found = -1;
    for (unsigned column = 0; column < rows.GetColumnCount(); ++column) {
        if (rows.GetColumnKey(column).GetLeafValue() == name)
            found = static_cast<int>(column);
    }
    return found;
}

} // namespace

VerticaODBCProtocol::VerticaODBCProtocol(const AttributeMap &attributes)
    : ConnectorProtocol(attributes, &VerticaDSBuilder)
{
    UseGuardedDestructor(u"VerticaODBCProtocol::~VerticaODBCProtocol");
    // Catalogue statements quote their literals the server's way.
    SetBaseDialect(VerticaDialect::Singleton());
    // These capabilities are set at construction; InitSession sets a second group and may turn 236
    // off again once the driver's version can be read.
    SetCapabilities({{236, true}, {238, true}, {206, true}, {151, true}});
    LoadVersionDetails();
    LogConnection();
}

RefCntPtr<IProtocol> VerticaODBCProtocol::NewProtocol(const AttributeMap &attributes)
{
    return new VerticaODBCProtocol(attributes);
}

// VerticaDSBuilder hands this list to RestrictConnectionInfo, so an attribute that must outlive
// the building of the connect string has to be named here.
std::vector<const char16_t *> VerticaODBCProtocol::KeptAttributes()
{
    return {DataConnectionAttrs::attrClass, DataConnectionAttrs::attrServer, DataConnectionAttrs::attrDatabase,
        DataConnectionAttrs::attrUsername, DataConnectionAttrs::attrPassword, DataConnectionAttrs::attrPort,
        ODBCConstants::attrODBCConnectStringExtras, DataConnectionAttrs::attrProtocolCustomizations,
        DataConnectionAttrs::attrInitialSQL, DataConnectionAttrs::attrNativeODBCProtocol};
}

void VerticaODBCProtocol::VerticaDSBuilder(AttributeMap &attributes, std::vector<TString> &parts)
{
    using Keys = ODBCConnectStringConstants;
    // A local copy, because the impersonated user is added to it only in one case.
    std::vector<const char16_t *> kept = KeptAttributes();
    // Both values are read back from this map after the extras have been processed, so the parts
    // below use whatever the map then holds.
    std::map<TString, TString> defaults{
        {TString(Keys::KEY_DRIVER), TString(VerticaConstants::sVerticaDriver)},
        {TString(kResultBufferSize), TString(u"8388608")},
    };
    // The impersonated user is kept only on a server with an impersonating authentication mode.
    // Elsewhere the attribute stays off the list.
    if (AppConfig::GetInstance().IsServer() && DataConnectionAuthentication::HasImpersonateAuthMode(attributes)) {
        kept.push_back(DataConnectionAttrs::attrImpersonateUser);
        DataConnectionAuthentication::SetImpersonateCurrentUser(attributes, false);
    }
    // The extras are processed before any part is built, since the call also receives the defaults
    // and the kept list that later steps use.
    TString extras = LookupString(attributes, ODBCConstants::attrODBCConnectStringExtras);
    if (!extras.empty())
        extras = ODBCProtocol::ProcessConnectionExtras(attributes, defaults, kept, extras);

    const TString special(Keys::SPECIAL_CHARS);
    std::vector<TString> built;
    const auto add = [&](const char16_t *key, const TString &value, const TString &chars) {
        built.push_back(ODBCProtocol::FormatKeyValuePair(TString(key), value, chars, false));
    };
    add(Keys::KEY_DRIVER, defaults[TString(Keys::KEY_DRIVER)], special);
    add(kResultBufferSize, defaults[TString(kResultBufferSize)], special);
    // Written as a fixed value, unlike the driver and the buffer size, which come from the map.
    add(u"READONLY", TString(u"0"), special);
    add(Keys::KEY_DATABASE, LookupString(attributes, DataConnectionAttrs::attrDatabase), special);
    add(Keys::KEY_SERVER, LookupString(attributes, DataConnectionAttrs::attrServer), special);
    add(Keys::KEY_PORT, LookupString(attributes, DataConnectionAttrs::attrPort), special);
    add(Keys::KEY_UID, LookupString(attributes, DataConnectionAttrs::attrUsername), special);
    // The password has its own set of special characters, the double quote and the semicolon,
    // instead of the shared one.
    add(Keys::KEY_PWD, LookupString(attributes, DataConnectionAttrs::attrPassword), TString(kPasswordSpecialChars));
    // The user's extras come after all the built pairs, and are left out entirely when empty so
    // that no blank part is added.
    if (!extras.empty())
        built.push_back(extras);
    // The pairs are added behind whatever the caller already has in the list.
    parts.insert(parts.end(), built.begin(), built.end());
    // This must stay last: the lookups above read the attributes, and restricting them earlier
    // could remove a value before it was used.
    ODBCProtocol::RestrictConnectionInfo(attributes, kept);
}

void VerticaODBCProtocol::NormalizeConnectionInfo(AttributeMap &attributes)
{
    // Uses the same builder as the constructor, so normalised attributes follow the same rules as
    // those of a real connection.
    ProviderCallbacks::NormalizeConnectionInfo<&VerticaDSBuilder>(attributes);
}

DriverBitness VerticaODBCProtocol::DetectDriverBitness(const AttributeMap &)
{
    return ODBCProtocol::MatchDriverForBitness<SQLODBCProtocol>(TString(VerticaConstants::sVerticaDriver)).second;
}

void VerticaODBCProtocol::InitSession()
{
    // The base class sets up the session first; the capabilities and the query for the session
    // identifier build on it.
    ConnectorProtocol::InitSession();
    SetCapabilities({{147, true}, {259, true}, {246, true}, {76, true}});
    // The version text is split at '.' and '-', and then compared as a version, not as text, so 10
    // ranks above 7. From version 7 on, the capability given in the constructor is withdrawn.
    if (VersionNumber(GetDriverVersionString(), u'.', u'-') >= VerticaConstants::sVersion7)
        SetCapability(kNewDriverCapability, false);
    ReadSessionID(*this);
}

// Being static, it works on the protocol passed in and not on a member, so it can serve another
// protocol object as well.
void VerticaODBCProtocol::ReadSessionID(Protocol &protocol)
{
    const RefCntPtr<TupleSource> rows =
        protocol.RunQuery(CatalogQuery(TString(u"SELECT SESSION_ID FROM V_MONITOR.CURRENT_SESSION")), {});
    // A missing result or row is not an error: the method returns and leaves the session
    // identifier and the prefix as they were.
    if (!rows || !rows->HasMoreTuples())
        return;
    const RefCntPtr<Tuple> row = rows->NextTuple();
    if (!row || row->GetValueCount() != 1)
        return;
    const TString sessionId = row->GetDataValue(0).GetString();
    LogMessage(TLog::Information, TString(u"sessionid: ") + sessionId);
    protocol.SetSessionID(sessionId);
    // The prefix is the identifier and an underscore, so "s1" gives "s1_".
    protocol.SetGUIDPrefix(sessionId + u"_");
}

void VerticaODBCProtocol::SetAllowableCustomizations()
{
    ConnectorProtocol::SetAllowableCustomizations();
}

void VerticaODBCProtocol::ReadStatistics(const AttributeMap &attributes, std::vector<MetadataRecord> &records)
{
    // Without statistics support no query is sent and the caller's records stay untouched.
    if (HasCapability(kNoStatistics))
        return;
    const TString schema = LookupString(attributes, DataConnectionAttrs::attrSchema);
    const TString table = LookupString(attributes, DataConnectionAttrs::attrTablename);
    // The parent name has one part, the table, when no schema is given, and two otherwise.
    const QualifiedName parent(schema.empty() ? std::vector<TString>{table} : std::vector<TString>{schema, table});
    const TString blanks(42, u' ');
    const BaseDialect &dialect = *GetBaseDialect();
    // Only unique (u) and primary key (p) constraints are asked for. The numbering restarts for
    // each constraint, so a key over two columns gives the ordinals 1 and 2. The runs of blanks
    // merely separate the words.
    TString query = TFormatString(TString(u"select column_name, constraint_name,") + blanks +
        u"row_number() over (partition by constraint_id) as ordinal" + blanks +
        u"from constraint_columns where constraint_type in (%1, %2) and table_name = %3")
                        .arg(dialect.QuoteStringLiteral(TString(u"u")))
                        .arg(dialect.QuoteStringLiteral(TString(u"p")))
                        .arg(dialect.QuoteStringLiteral(table));
    // Without a schema the table name alone selects the constraints.
    if (!schema.empty())
        query += TString(u" and table_schema = ") + dialect.QuoteStringLiteral(schema);

    // Records are kept only once the whole answer has been read.
    std::vector<MetadataRecord> read;
    try {
        const RefCntPtr<TupleSource> rows = RunQuery(CatalogQuery(query), {});
        // This exception is caught by the handler at the end of this method, so a missing result
        // is logged there and does not reach the caller.
        if (!rows)
            throw CorvaneException(TString(u"Error running constraints query"));
        const int columnName = ColumnNamed(*rows, u"column_name");
        const int constraintName = ColumnNamed(*rows, u"constraint_name");
        const int ordinal = ColumnNamed(*rows, u"ordinal");
        // The columns are found by name, so their order does not matter. The test for -1 must come
        // before the casts below, which would turn it into a huge index.
        if (rows->GetColumnCount() < 3 || columnName < 0 || constraintName < 0 || ordinal < 0) {
            LogMessage(
                TLog::Error, TString(kStatisticsFunction) + u": incorrect schema returned by constraints query.");
            return;
        }
        while (rows->HasMoreTuples()) {
            const RefCntPtr<Tuple> row = rows->NextTuple();
            // An unusable row is logged and skipped, and the rows after it are still read.
            if (!row || row->GetValueCount() < 3) {
                LogMessage(TLog::Error, TString(kStatisticsFunction) + u": tuple doesn't match expected schema");
                continue;
            }
            const TString constraint = row->GetDataValue(static_cast<std::size_t>(constraintName)).GetString();
            // There is one record per column of a constraint, so a key over two columns gives two
            // records that share the constraint's name and differ in local name and ordinal.
            MetadataRecord record(MetadataRecordClass::Statistics, constraint, 0, DT_UNKNOWN);
            record.SetParentName(parent);
            record.SetLocalName(QualifiedName(
                std::vector<TString>{row->GetDataValue(static_cast<std::size_t>(columnName)).GetString()}));
            record.SetRemoteName(constraint);
            record.SetOrdinal(static_cast<std::int32_t>(row->GetDataValue(static_cast<std::size_t>(ordinal)).GetInt()));
            read.push_back(std::move(record));
        }
    } catch (const CorvaneException &) {
        // The records read so far are dropped with the local list, so the caller gets none of
        // them. Only this exception type and those derived from it end here; others pass on to the
        // caller.
        LogMessage(TLog::Error, TString(kStatisticsFunction) + u": problem running constraints query.");
        return;
    }
    // Appends, so records that the caller already holds are kept.
    records.insert(records.end(), read.begin(), read.end());
}
