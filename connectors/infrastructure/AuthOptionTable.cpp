/*
 * Holds the sign-in options of the connectors as constant tables and turns a table into a newly
 * allocated map on request. A row pairs an option with the attribute value that selects it and,
 * where there is one, the id of a display text. The public builders differ only in the table they
 * pass to BuildFromRows, which resolves the ids and fills the map. Nothing is cached here, so each
 * call allocates another map, which the caller owns.
 */
#include "connectors/infrastructure/AuthOptions.h"

#include "platform/corcore/LookupTStr.h"
#include "platform/cordatamodel/ConnectorConstants.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace Connect {

namespace {

using namespace AuthenticationEnums;

// Zero is reserved as the marker for "no text": BuildFromRows tests for it and never passes it to
// LookupTStr.
constexpr uint32_t kNoText = 0;
constexpr uint32_t kIntegratedText = 772903810;
constexpr uint32_t kUsernamePasswordText = 492484766;
constexpr uint32_t kVNodeText = 509738278;

// The rows keep string ids instead of texts, so the tables can be constexpr and the lookup waits
// until a map is built. No table lists the same option twice; keep it so, because the option is
// the key of the map.
struct AuthOptionRow
{
    AuthOption option;
    // Stored in the map as the first text of the pair, ahead of the display text.
    const char16_t *attributeValue;
    // A string id, or kNoText for an empty display text.
    uint32_t displayText;
};

constexpr AuthOptionRow kPostgreSQLRows[] = {
    {AuthIntegratedWindows, PostgreSQLConstants::valueAuthIntegrated, kIntegratedText},
    {AuthUserNamePassword, PostgreSQLConstants::valueAuthUsernameAndPassword, kNoText},
};
// Here the database option carries a display text and the integrated one does not, the reverse of
// the PostgreSQL rows.
constexpr AuthOptionRow kSQLServerRows[] = {
    {AuthSSPI, SQLServerConstants::valueSSPIAttr, kNoText},
    {AuthDatabase, SQLServerConstants::valueClassAttr, kUsernamePasswordText},
};
constexpr AuthOptionRow kSapBWRows[] = {
    {AuthIntegratedWindows, SapBWConstants::valueAuthIntegrated, kIntegratedText},
    {AuthUserNamePassword, SapBWConstants::valueAuthUsernameAndPassword, kNoText},
};
// Hive, Amazon EMR, MapR and HortonWorks.
constexpr AuthOptionRow kHiveFamilyRows[] = {
    {AuthNone, HiveConstants::valueAuthNone, kNoText},
    {AuthKerberos, HiveConstants::valueAuthKerberos, kIntegratedText},
    {AuthUserName, HiveConstants::valueAuthUserName, kNoText},
    {AuthUserNamePassword, HiveConstants::valueAuthUsernameAndPassword, kNoText},
    {AuthHDIEmulator, HiveConstants::valueAuthHDIEmulator, kNoText},
    {AuthHDIService, HiveConstants::valueAuthHDIService, kNoText},
    {AuthHTTP, HiveConstants::valueAuthHTTP, kNoText},
    {AuthHTTPS, HiveConstants::valueAuthHTTPS, kNoText},
    {AuthSSL, HiveConstants::valueAuthSSL, kNoText},
};
// Same options in the same order as the Hive family, but with the values of SparkConstants. A row
// added to one table does not reach the other.
constexpr AuthOptionRow kSparkRows[] = {
    {AuthNone, SparkConstants::valueAuthNone, kNoText},
    {AuthKerberos, SparkConstants::valueAuthKerberos, kIntegratedText},
    {AuthUserName, SparkConstants::valueAuthUserName, kNoText},
    {AuthUserNamePassword, SparkConstants::valueAuthUsernameAndPassword, kNoText},
    {AuthHDIEmulator, SparkConstants::valueAuthHDIEmulator, kNoText},
    {AuthHDIService, SparkConstants::valueAuthHDIService, kNoText},
    {AuthHTTP, SparkConstants::valueAuthHTTP, kNoText},
    {AuthHTTPS, SparkConstants::valueAuthHTTPS, kNoText},
    {AuthSSL, SparkConstants::valueAuthSSL, kNoText},
};
constexpr AuthOptionRow kOracleRows[] = {
    {AuthIntegratedWindows, OracleConstants::valueAuthIntegrated, kNoText},
    {AuthDatabase, OracleConstants::valueRDBMSAuthAttr, kUsernamePasswordText},
};
constexpr AuthOptionRow kSybaseIQRows[] = {
    {AuthIntegrated, SybaseIQConstants::valueIntegratedAuth, kNoText},
    {AuthDatabase, SybaseIQConstants::valueClassAttr, kUsernamePasswordText},
};
constexpr AuthOptionRow kCompositeRows[] = {
    {AuthDatabase, CompositeConstants::valueClassAttr, kUsernamePasswordText},
    {AuthKerberos, CompositeConstants::valueAuthKerberos, kNoText},
    {AuthLDAP, CompositeConstants::valueAuthLDAP, kNoText},
};
constexpr AuthOptionRow kSharepointListsRows[] = {
    {AuthNone, SharepointListsConstants::valueAuthNone, kNoText},
    {AuthIntegratedWindows, SharepointListsConstants::valueAuthIntegrated, kIntegratedText},
    {AuthUserNamePassword, SharepointListsConstants::valueAuthUsernamePassword, kNoText},
    {AuthForms, SharepointListsConstants::valueAuthForms, kNoText},
    {AuthThirdPartySSO, SharepointListsConstants::valueAuthThirdPartySSO, kNoText},
};
// Drill's values are its driver's own texts; its configuration compares with the same ones.
constexpr AuthOptionRow kDrillRows[] = {
    {AuthNone, DrillConstants::valueAuthNone, kNoText},
    {AuthUserNamePassword, DrillConstants::valueAuthBasic, kNoText},
};
// Only the integrated option has a text here; AuthDatabase has none, unlike in the SQL Server,
// Oracle, Sybase IQ and Composite rows.
constexpr AuthOptionRow kHanaRows[] = {
    {AuthIntegrated, HanaConstants::valueAuthIntegrated, kIntegratedText},
    {AuthDatabase, HanaConstants::valueAuthUsernamePassword, kNoText},
};
constexpr AuthOptionRow kVectorWiseRows[] = {
    {AuthVNode, VectorWiseConstants::valueVNode, kVNodeText},
    {AuthDatabase, VectorWiseConstants::valueClassAttr, kNoText},
};
constexpr AuthOptionRow kPrestoRows[] = {
    {AuthUserName, PrestoConstants::valueAuthUserName, kNoText},
};

// The entries in the rows' order, then the map made from all of them at once.
template<std::size_t rowCount>
AuthOptionMap *BuildFromRows(const AuthOptionRow (&rows)[rowCount])
{
    // The element type has a const key, as the value type of a standard map does, so the range can
    // be handed to the map's constructor as it is.
    std::vector<std::pair<const AuthOption, std::pair<TString, TString>>> entries;
    entries.reserve(rowCount);
    for (const AuthOptionRow &row : rows) {
        // For the PostgreSQL rows this gives the integrated option the text of id 772903810 and
        // the user name and password option an empty string.
        TString displayText = row.displayText == kNoText ? TString() : LookupTStr(row.displayText);
        entries.emplace_back(row.option, std::make_pair(TString(row.attributeValue), std::move(displayText)));
    }
    // The raw pointer passes ownership to the caller of the builder.
    return new AuthOptionMap(entries.begin(), entries.end());
}

} // namespace

AuthOptionMap *BuildPostgreSQLAuthOptions()
{
    return BuildFromRows(kPostgreSQLRows);
}

AuthOptionMap *BuildSQLServerAuthOptions()
{
    return BuildFromRows(kSQLServerRows);
}

AuthOptionMap *BuildSapBWAuthOptions()
{
    return BuildFromRows(kSapBWRows);
}

AuthOptionMap *BuildHiveAuthOptions()
{
    return BuildFromRows(kHiveFamilyRows);
}

// Shares its rows with the Hive, MapR and HortonWorks builders, so an edit to kHiveFamilyRows
// changes all four connectors. The maps themselves are separate objects.
AuthOptionMap *BuildAWSEMRAuthOptions()
{
    return BuildFromRows(kHiveFamilyRows);
}

AuthOptionMap *BuildMapRAuthOptions()
{
    return BuildFromRows(kHiveFamilyRows);
}

AuthOptionMap *BuildHortonWorksAuthOptions()
{
    return BuildFromRows(kHiveFamilyRows);
}

AuthOptionMap *BuildSparkAuthOptions()
{
    return BuildFromRows(kSparkRows);
}

AuthOptionMap *BuildOracleAuthOptions()
{
    return BuildFromRows(kOracleRows);
}

AuthOptionMap *BuildSybaseIQAuthOptions()
{
    return BuildFromRows(kSybaseIQRows);
}

AuthOptionMap *BuildCompositeAuthOptions()
{
    return BuildFromRows(kCompositeRows);
}

AuthOptionMap *BuildSharepointListsAuthOptions()
{
    return BuildFromRows(kSharepointListsRows);
}

AuthOptionMap *BuildDrillAuthOptions()
{
    return BuildFromRows(kDrillRows);
}

AuthOptionMap *BuildHanaAuthOptions()
{
    return BuildFromRows(kHanaRows);
}

AuthOptionMap *BuildVectorWiseAuthOptions()
{
    return BuildFromRows(kVectorWiseRows);
}

// The map has a single entry, as user name sign-in is the one row of this table.
AuthOptionMap *BuildPrestoAuthOptions()
{
    return BuildFromRows(kPrestoRows);
}

} // namespace Connect
