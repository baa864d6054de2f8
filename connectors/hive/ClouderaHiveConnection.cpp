/*
 * Connects to Hive or Impala through ODBC, with the connection type choosing between two driver
 * resolvers. On the connection side the installed driver's version is tested first, then the Hive
 * connect runs, and an Impala server afterwards gets a dialect and capabilities that fit its
 * version. On the protocol side ClouderaDSBuilder turns the attributes into connection string
 * parts, by one path for drivers that meet the resolver's minimum and by another for older ones.
 * The resolvers' driver details tie the two sides together: the version gates, the builder and the
 * bitness detection read them.
 */
#include "connectors/hive/ClouderaHiveConnection.h"

#include "connectors/hive/HiveDialect.h"
#include "connectors/hive/HiveServerDriverResolver.h"
#include "connectors/hive/ImpalaSelectInto.h"
#include "connectors/impala/ImpalaDialect.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/FeatureIds.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/IProtocol.h"
#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/cormixins/ODBCProtocolImpl.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corsys/TFormatString.h"

namespace {

namespace Attrs = DataConnectionAttrs;
using DriverDetails = DataConnectionDiagnostics::DriverDetails;

// The same number as kNoServerTypeCheck in HiveConnection.cpp, so one capability turns off both
// calls of ValidateServerType made during a connect.
constexpr int kClouderaTypeCheckOff = 304;
// Our own refusals' texts, beside the family's: a Hive driver too old for the sign-in, an Impala
// driver too old. They name the installed version too.
constexpr uint32_t kHiveDriverTooOldForSignIn = 1190422751;
constexpr uint32_t kImpalaDriverTooOld = 259098429;

constexpr const char16_t *kServerTimeColumn = u"col";

DriverDetails HiveDriver()
{
    return HiveServerDriverResolver::GetInstance(HiveConstants::valueClassAttr)->GetDriverDetails();
}

DriverDetails ImpalaDriver()
{
    return HiveServerDriverResolver::GetInstance(HiveConstants::valueImpala)->GetDriverDetails();
}

} // namespace

ClouderaHiveConnection::ClouderaHiveConnection(const AttributeMap &attributes)
    : HiveConnection(attributes, HiveDialect::Singleton())
{
    SetConnectionAttribute(Attrs::attrClass, HiveConstants::valueClassAttr);
    // The two-argument base constructor takes no capability list, so the list in HiveConnection's
    // other constructor does not reach this class. A value meant for both has to be changed in
    // both lists.
    ApplyCapabilities(*this,
        {{17, false}, {20, true}, {9, true}, {11, true}, {26, false}, {27, false}, {147, true}, {289, true}, {51, true},
            {55, false}, {304, false}, {14, false}, {60, false}, {28, true}, {34, true}, {45, false}, {54, false},
            {52, true}, {53, false}, {63, true}, {64, false}, {66, true}, {73, true}, {77, false}, {78, true},
            {79, true}, {75, true}, {134, false}, {4, true}, {0, true}, {5, true}, {367, true}, {368, false}});
}

RefCntPtr<DataConnection> ClouderaHiveConnection::CloneImpl() const
{
    // With the inherited version a clone would be a plain HiveConnection and lose the driver gates
    // and the Impala handling.
    return new ClouderaHiveConnection(*this);
}

HiveServerDriverResolver *ClouderaHiveConnection::GetDriverResolver(const AttributeMap &attributes)
{
    // Only an exact match with valueImpala picks the Impala resolver; every other type falls to
    // the Hive one.
    return HiveServerDriverResolver::GetInstance(IsImpalaType(LookupString(attributes, Attrs::attrConnectionType))
            ? HiveConstants::valueImpala
            : HiveConstants::valueClassAttr);
}

bool ClouderaHiveConnection::DetectAdvancedConnectionTypes()
{
    // The version is cut before the equality test, whereas DetectImpalaSupport compares the whole
    // version with the same constant.
    return HiveDriver().minimumVersion.Truncate(3) == HiveConstants::sDriver1_20;
}

bool ClouderaHiveConnection::DetectHiveServer2Support()
{
    return HiveDriver().meetsMinimum;
}

bool ClouderaHiveConnection::DetectImpalaSupport()
{
    // Support is not one continuous range: a driver equal to sDriver1_20 passes and so does one
    // from sDriver2_5_Impala up, but a version between the two is refused.
    return DetectNewImpalaSupport() || ImpalaDriver().minimumVersion == HiveConstants::sDriver1_20;
}

bool ClouderaHiveConnection::DetectNewImpalaSupport()
{
    return ImpalaDriver().minimumVersion >= HiveConstants::sDriver2_5_Impala;
}

bool ClouderaHiveConnection::DriverHasNewThriftTransport()
{
    return HiveDriver().minimumVersion >= HiveConstants::sDriverVersion_NewThriftTransport;
}

void ClouderaHiveConnection::ValidateServerType(TString kind) const
{
    const bool hiveServer2 = kind == HiveConstants::valueTypeHiveServer2;
    const bool impala = IsImpalaType(kind);
    const TString auth = GetConnectionAttribute(Attrs::attrAuthType);
    // These two sign-ins have minimum versions of their own. They are tested before the general
    // gates so that the refusal names the version the sign-in needs.
    if (auth == HiveConstants::valueAuthUsernameAndPassword || auth == HiveConstants::valueAuthSSL) {
        const VersionNumber hiveVersion = HiveDriver().minimumVersion;
        if (hiveServer2 && hiveVersion < HiveConstants::sDriver2_5_Hive_UNPW)
            ThrowServerTypeRefused(
                HiveConstants::sDriver2_5_Hive_UNPW, TLog::Information, kHiveDriverTooOldForSignIn, hiveVersion);
        const VersionNumber impalaVersion = ImpalaDriver().minimumVersion;
        if (impala && impalaVersion < HiveConstants::sDriver2_5_Impala_UNPW)
            ThrowServerTypeRefused(
                HiveConstants::sDriver2_5_Impala_UNPW, TLog::Information, kImpalaDriverTooOld, impalaVersion);
    }
    if (impala && !DriverSupportsImpala())
        ThrowServerTypeRefused(
            HiveConstants::sDriver2_5_Impala, TLog::Warning, kImpalaDriverTooOld, ImpalaDriver().minimumVersion);
    if (hiveServer2 && !DriverSupportsHiveServer2())
        ThrowServerTypeRefused(
            HiveConstants::sDriver2_5_Hive, TLog::Warning, kDriverTooOldText, HiveDriver().minimumVersion);
    // Reached only by a driver that passed the HiveServer2 gate above; with the feature flag off,
    // an older transport is accepted.
    if (hiveServer2 && !DriverHasNewThriftTransport() && FeatureFlags::Get().IsOn(FeatureIds::kHiveTransportAndSSL))
        ThrowServerTypeRefused(HiveConstants::sDriverVersion_NewThriftTransport, TLog::Warning, kDriverTooOldText,
            HiveDriver().minimumVersion);
}

ProtocolRef ClouderaHiveConnection::ConnectImpl(bool reconnect)
{
    // HiveConnection::ConnectImpl makes the same virtual call under the same capability, so the
    // gates run twice in a connect and must stay free of side effects that add up.
    if (!HasCapability(kClouderaTypeCheckOff))
        ValidateServerType(GetConnectionAttribute(Attrs::attrConnectionType));
    ProtocolRef protocol = HiveConnection::ConnectImpl(reconnect);
    if (!IsImpalaConnection())
        return protocol;
    // The connection holds the protocol only once this returns: the version is the protocol's.
    const VersionNumber version = protocol.GetPtr() ? protocol->GetServerVersionNumber() : VersionNumber();
    const SQLDialect *dialect = ImpalaDialect::Singleton();
    // The higher version is tested first: a server that reaches sVersion2_3_Impala would also pass
    // the test for sVersion2_0_Impala and end up with the older dialect.
    if (version >= HiveConstants::sVersion2_3_Impala)
        dialect = Impala23Dialect::Singleton();
    else if (version >= HiveConstants::sVersion2_0_Impala)
        dialect = Impala2Dialect::Singleton();
    SetDialect(dialect, ReplaceDialect);
    SetBaseDialect(dialect);
    // Applied after the base connect so that these values win over earlier ones. The constructor
    // turned 367 on, for example, and a server below sVersion2_3_Impala has it turned off here.
    ApplyCapabilities(*this,
        {{46, true}, {135, false}, {53, true}, {367, version >= HiveConstants::sVersion2_3_Impala}, {368, false},
            {58, true}, {364, false}});
    return protocol;
}

DataValue ClouderaHiveConnection::GetServerTime() const
{
    if (!IsImpalaConnection())
        return HiveConnection::GetServerTime();
    // The alias in the statement and the column asked for must be the same name, hence the shared
    // constant. No table is needed, so this works where the Hive form has no table relation to
    // query.
    return ReadServerTime(TString(u"SELECT NOW() AS ") + kServerTimeColumn, TString(kServerTimeColumn));
}

void ClouderaHiveConnection::SetAllowableCustomizations()
{
    SetCustomizationsWithOrderByLimit();
}

std::vector<TString> ClouderaHiveConnection::FormatSelectInto(const TString &selectList,
    const std::vector<TString> &columns, const TString *from, const TString *where, const TString *groupBy,
    const TString *having, const TString *orderBy, float top, int topUnits, const QualifiedName *target) const
{
    // The connection type is not tested here, so a Hive connection goes through the same formatter
    // as an Impala one.
    return ImpalaSelectInto::Format(
        *this, selectList, columns, from, where, groupBy, having, orderBy, top, topUnits, target);
}

ClouderaHiveProtocol::ClouderaHiveProtocol(const AttributeMap &attributes)
{
    try {
        ConnectHive(attributes,
            [](AttributeMap &working, std::vector<TString> &parts) {
                // The resolver is chosen from the working attributes, the same ones the builder
                // reads, so the driver and the server type written to the string agree.
                ClouderaDSBuilder(working, parts, ClouderaHiveConnection::GetDriverResolver(working));
            },
            {{149, false}, {75, true}, {164, true}, {220, true}, {214, true}, {240, true}, {167, true}, {57, true},
                {219, true}, {304, false}, {151, true}});
    } catch (const DataSourceException &failure) {
        // Only a DataSourceException is logged and cleaned up after; other exceptions pass
        // straight through. The bare throw keeps the caught exception's type and text.
        LogMessage(TLog::Warning,
            TString(u"ClouderaHiveProtocol: Unable to connect to the datasource via ODBC. ") + failure.GetMessage());
        SetImpl(RefCntPtr<ODBCProtocolImpl>());
        throw;
    }
}

RefCntPtr<IProtocol> ClouderaHiveProtocol::Create(const AttributeMap &attributes)
{
    return new ClouderaHiveProtocol(attributes);
}

void ClouderaHiveProtocol::ClouderaDSBuilder(
    AttributeMap &attributes, std::vector<TString> &parts, const HiveServerDriverResolver *resolver)
{
    COR_CHECK(resolver);
    const DriverDetails details = resolver->GetDriverDetails();
    // For the Hive resolver this is the flag DetectHiveServer2Support returns, so a driver refused
    // for HiveServer2 is also one that takes the older path below.
    if (details.meetsMinimum) {
        HiveServer2DSBuilder(attributes, parts, resolver, nullptr);
        return;
    }

    // This list goes to RestrictConnectionInfo at the end, so a name added on the way, as in the
    // Impala branch, must be added before that call.
    std::vector<const char16_t *> handled{Attrs::attrClass, Attrs::attrServer, Attrs::attrPort, Attrs::attrDatabase,
        Attrs::attrInitialSQL, Attrs::attrProtocolCustomizations, ODBCConstants::attrODBCConnectStringExtras,
        Attrs::attrConnectionType};
    // Works on a copy, so the driver's keys do not leak into the caller's attributes. Type and
    // user are blanked to drop any values copied under those names; what is found there later was
    // put in while the extras were processed.
    AttributeMap driverKeys = attributes;
    driverKeys[ODBCConnectStringConstants::KEY_DRIVER] = details.driverName;
    driverKeys[HiveConstants::valueKeyType] = TString();
    driverKeys[HiveConstants::valueKeyUser] = TString();

    TString extras = LookupString(attributes, ODBCConstants::attrODBCConnectStringExtras);
    if (!extras.empty())
        extras = ProcessConnectionExtras(attributes, driverKeys, handled, extras);

    // The driver is read back from driverKeys and not from the details, so the extras have to be
    // processed first. ODBC takes a braced value as a whole: a driver named "A B" is written as {A
    // B}.
    AppendPair(parts, ODBCConnectStringConstants::KEY_DRIVER,
        TFormatString(u"{%1}").arg(driverKeys[ODBCConnectStringConstants::KEY_DRIVER]));
    AppendPair(parts, TString(u"HOST"), LookupString(attributes, Attrs::attrServer));
    AppendPair(parts, ODBCConnectStringConstants::KEY_PORT, LookupString(attributes, Attrs::attrPort));

    // The old drivers' sign-in is the server type (and a user) the extras name; without one, an
    // Impala server's type by the driver's version.
    const TString type = driverKeys[HiveConstants::valueKeyType];
    // The user is looked at only beside a type; a user without a type adds no pair.
    if (!type.empty()) {
        AppendPair(parts, HiveConstants::valueKeyType, type);
        const TString user = driverKeys[HiveConstants::valueKeyUser];
        if (!user.empty())
            AppendPair(parts, HiveConstants::valueKeyUser, user);
    } else if (HiveConnection::IsImpalaType(LookupString(attributes, Attrs::attrConnectionType))) {
        handled.push_back(Attrs::attrOrderByLimit);
        // A driver equal to sDriver1_20 still gets Beeswax; a newer one that misses the resolver's
        // minimum gets HS2NoSasl.
        AppendPair(parts, HiveConstants::valueKeyType,
            TString(details.minimumVersion <= HiveConstants::sDriver1_20 ? u"Beeswax" : u"HS2NoSasl"));
    }

    if (!extras.empty())
        parts.push_back(extras);
    RestrictConnectionInfo(attributes, handled);
}

void ClouderaHiveProtocol::NormalizeConnectionInfo(AttributeMap &attributes)
{
    std::vector<TString> parts;
    // The builder is run for its effect on the attributes and the parts are dropped, so normalised
    // attributes follow the same rules as those of a real connect.
    ClouderaDSBuilder(attributes, parts, ClouderaHiveConnection::GetDriverResolver(attributes));
}

DriverBitness ClouderaHiveProtocol::DetectDriverBitness(const AttributeMap &attributes)
{
    return static_cast<DriverBitness>(
        ClouderaHiveConnection::GetDriverResolver(attributes)->GetDriverDetails().bitness);
}

void ClouderaHiveProtocol::InitVersionCapabilities()
{
    HiveProtocol::InitVersionCapabilities();
    // Turned on for every driver first; the new-driver branch turns it off again, so only older
    // drivers keep it.
    SetCapability(204, true);
    const VersionNumber driverVersion(GetDriverVersionString(), u'.', u'-', 0);
    // Impala is judged by the resolver's driver details, Hive by the version string of this
    // protocol's own driver.
    const bool newDriver =
        IsImpala() ? ClouderaHiveConnection::DetectNewImpalaSupport() : driverVersion >= HiveConstants::sDriver2_5_Hive;
    if (newDriver) {
        // Reverses 220 and 214, which the constructor had turned on for any driver.
        ApplyCapabilities(
            *this, {{220, false}, {214, false}, {204, false}, {205, true}, {158, true}, {248, true}, {62, false}});
        return;
    }
    if (IsImpala())
        SetCapability(216, true);
}
