/*
 * Connects to Spark SQL servers over ODBC by reusing the Hive connection and protocol and
 * replacing the parts that differ. A connection picks its dialect from the server version, while
 * its protocol turns the connection attributes into connect string parts for one given driver. The
 * driver resolver is the shared state: creating a protocol, finding the current driver and asking
 * whether some driver offers HTTP sign-in go through the same instance. The connect string builder
 * also rewrites the attribute map it reads, so its callers get the map back changed.
 */
#include "connectors/hive/SparkConnection.h"

#include "connectors/hive/HiveDialect.h"
#include "connectors/hive/HiveVariantDialects.h"
#include "platform/corcore/LogImpl.h"
#include "platform/cordata/DataConnectionAuthentication.h"
#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/corsys/TFormatString.h"

#include <map>

namespace {

namespace SparkAttrs = DataConnectionAttrs;

// Given to the resolver in Get() as a callback. The answer comes from the record's name and
// version, so both must be set before this runs.
void CompleteSparkDriver(CandidateDriverResolver::DriverInfo &info)
{
    info.supportsHTTPAuth = SparkDriverResolver::DriverSupportsHTTPAuth(info.name, info.version);
}

} // namespace

SparkConnection::SparkConnection(const AttributeMap &attributes) : HiveConnection(attributes)
{
    // Set in the body, after the Hive base has been built, so these values come after any the base
    // gave the same settings.
    SetConnectionAttribute(SparkAttrs::attrClass, SparkConstants::valueClassAttr);
    SetCapability(58, true);
    SetCapability(135, false);
}

RefCntPtr<DataConnection> SparkConnection::CloneImpl() const
{
    // Uses the defaulted copy constructor, not the attribute one: the class attribute and
    // capabilities are copied from this object instead of being set again.
    return new SparkConnection(*this);
}

const BaseDialect *SparkConnection::GetDialectForVersion(const VersionNumber &version)
{
    // The bound is inclusive: a server at exactly sVersion1_5 gets the Hive12 dialect, an earlier
    // one the plain Hive dialect.
    if (version >= SparkConstants::sVersion1_5)
        return Hive12Dialect::Singleton();
    return HiveDialect::Singleton();
}

bool SparkConnection::DetectDriverSupportsHTTPAuth()
{
    return SparkDriverResolver::AnyDriverSupportsHTTPAuth();
}

TString SparkConnection::GetTestV1SchemaName() const
{
    return TString(SparkConstants::sTestV1SchemaName);
}

TString SparkConnection::GetTestV1TablePrefix() const
{
    return TString(SparkConstants::sTestV1TablePrefix);
}

ProtocolRef SparkConnection::ConnectImpl(bool reconnect)
{
    // Names the connector base outright, so a ConnectImpl of HiveConnection would be passed over.
    return ConnectorConnection::ConnectImpl(reconnect);
}

SparkProtocol::SparkProtocol(const AttributeMap &attributes)
    : SparkProtocol(attributes, SparkDriverResolver::GetCurrentDriver())
{ }

SparkProtocol::SparkProtocol(const AttributeMap &attributes, const DriverInfo &driver)
{
    // A copy that the lambda captures by value, so the builder does not depend on how long the
    // caller's record lives. It also ties the connect string to the driver given here, where
    // SparkDSBuilder would ask for the current one.
    const TString name = driver.name;
    ConnectHive(attributes,
        [name](AttributeMap &working, std::vector<TString> &parts) { SparkDSBuilderFor(working, parts, name); },
        {{14, false}, {205, true}, {204, false}, {207, true}, {220, false}, {214, false}, {158, true}, {164, false},
            {149, false}, {240, false}, {248, true}, {148, true}, {57, true}, {141, true}, {62, false}, {246, true},
            {75, true}, {26, false}, {27, false}, {244, true}, {243, true}, {245, false}});
}

void SparkProtocol::InitSession()
{
    // Goes straight to the ODBC base, past any session setup of the Hive protocol.
    SQLODBCProtocol::InitSession();
}

void SparkProtocol::SparkDSBuilder(AttributeMap &attributes, std::vector<TString> &parts)
{
    SparkDSBuilderFor(attributes, parts, SparkDriverResolver::GetCurrentDriver().name);
}

void SparkProtocol::SparkDSBuilderFor(AttributeMap &attributes, std::vector<TString> &parts, const TString &driver)
{
    std::vector<const char16_t *> known{SparkAttrs::attrClass, SparkAttrs::attrServer, SparkAttrs::attrPort,
        SparkAttrs::attrDatabase, SparkAttrs::attrInitialSQL, SparkAttrs::attrProtocolCustomizations,
        ODBCConstants::attrODBCConnectStringExtras, SparkAttrs::attrAuthentication};
    DataConnectionAuthentication::SetImpersonateAttributes(attributes, known);
    std::map<TString, TString> settings{{ODBCConnectStringConstants::KEY_DRIVER, driver}};
    // operator[] adds a missing entry and the reference writes into the map itself, so the default
    // below reaches settings, the later branches and the caller.
    TString &authType = attributes[SparkAttrs::attrAuthType];
    if (authType.empty())
        authType = HiveConstants::valueAuthNone;
    // The credential pairs are written from this copy, not from attributes. An attribute used by a
    // credential call further down must be listed here, or settings[] would create it empty.
    for (const char16_t *name : {SparkAttrs::attrConnectionType, SparkAttrs::attrAuthType, SparkAttrs::attrUsername,
             SparkAttrs::attrPassword, SparkAttrs::attrKerberosRealm, SparkAttrs::attrKerberosHost,
             SparkAttrs::attrKerberosService, SparkAttrs::attrHTTPPath})
        settings[name] = LookupString(attributes, name);
    TString extras = LookupString(attributes, ODBCConstants::attrODBCConnectStringExtras);
    if (!extras.empty())
        extras = ODBCProtocol::ProcessConnectionExtras(attributes, settings, known, extras);
    // Added only after ProcessConnectionExtras has seen the list; RestrictConnectionInfo at the
    // end gets the longer one.
    known.insert(known.end(), {SparkAttrs::attrPassword, SparkAttrs::attrConnectionType, SparkAttrs::attrAuthType});

    // Read back after the extras are processed, since a customization can name another driver; the
    // comparison below then skips the keys that belong to the detected one.
    const TString localDriver = settings[ODBCConnectStringConstants::KEY_DRIVER];
    // Braces are ODBC's quoting for a driver name: My Driver is written as {My Driver}.
    AppendPair(parts, ODBCConnectStringConstants::KEY_DRIVER, TFormatString(u"{%1}").arg(localDriver));
    if (localDriver != driver) {
        // Another driver's keys are not known: only the link's own parts follow.
        LogMessage(TLog::Information,
            TString(u"SparkProtocol::SparkDSBuilder") +
                u" Detected driver override in connect string customization. Detected driver: " + driver +
                u". Driver override: " + localDriver);
    } else {
        TString &type = attributes[SparkAttrs::attrConnectionType];
        if (type.empty())
            type = SparkConstants::valueTypeSharkServer;
        AppendPair(parts, SparkConstants::valueKeySharkServerType, type);
        const TString kind = LookupString(attributes, SparkAttrs::attrAuthType);
        AppendPair(parts, SparkConstants::valueKeyAuthType, kind);
        // Keeps the two steps together: an attribute sent as a credential is also entered in
        // known. Those of the other sign-in kinds are not entered here.
        const auto credential = [&](const char16_t *attribute, const TString &key) {
            known.push_back(attribute);
            AppendPair(parts, key, settings[attribute]);
        };
        // A kind that matches none of these branches sends no credential pair.
        if (kind == SparkConstants::valueAuthUserName) {
            credential(SparkAttrs::attrUsername, ODBCConnectStringConstants::KEY_UID);
        } else if (kind == SparkConstants::valueAuthUsernameAndPassword || kind == SparkConstants::valueAuthSSL) {
            credential(SparkAttrs::attrUsername, ODBCConnectStringConstants::KEY_UID);
            credential(SparkAttrs::attrPassword, ODBCConnectStringConstants::KEY_PWD);
        } else if (kind == HiveConstants::valueAuthKerberos) {
            credential(SparkAttrs::attrKerberosRealm, SparkConstants::valueKeyKrbRealm);
            credential(SparkAttrs::attrKerberosHost, SparkConstants::valueKeyKrbHost);
            credential(SparkAttrs::attrKerberosService, SparkConstants::valueKeyKrbService);
        } else if (kind == SparkConstants::valueAuthHDIEmulator || kind == SparkConstants::valueAuthHDIService ||
            kind == SparkConstants::valueAuthHTTP || kind == SparkConstants::valueAuthHTTPS) {
            credential(SparkAttrs::attrUsername, ODBCConnectStringConstants::KEY_UID);
            credential(SparkAttrs::attrPassword, ODBCConnectStringConstants::KEY_PWD);
            credential(SparkAttrs::attrHTTPPath, SparkConstants::valueKeyHTTPPath);
        }
    }
    // From here on the parts are written for an overriding driver too, with the processed extras
    // last.
    AppendPair(parts, SparkConstants::valueKeyServer, LookupString(attributes, SparkAttrs::attrServer));
    AppendPair(parts, ODBCConnectStringConstants::KEY_PORT, LookupString(attributes, SparkAttrs::attrPort));
    AppendPair(parts, SparkConstants::valueKeyNativeQuery, SparkConstants::valueEnabled);
    AppendPair(parts, SparkConstants::valueKeyFastSQLPrepare, SparkConstants::valueEnabled);
    if (!extras.empty())
        parts.push_back(extras);
    // Overwrites any value the caller had: a Kerberos sign-in gives valueYesAttr, valueAuthNone
    // gives valueNoAttr.
    const auto kind = attributes.find(SparkAttrs::attrAuthType);
    attributes[SparkAttrs::attrAuthentication] =
        kind != attributes.end() && kind->second != SparkConstants::valueAuthNone ? SparkAttrs::valueYesAttr
                                                                                  : SparkAttrs::valueNoAttr;
    // Must stay last, because the credential branches add names to known until then.
    ODBCProtocol::RestrictConnectionInfo(attributes, known);
}

DriverBitness SparkProtocol::DetectDriverBitness(const AttributeMap &)
{
    return SparkDriverResolver::GetCurrentDriver().bitness;
}

void SparkProtocol::NormalizeConnectionInfo(AttributeMap &attributes)
{
    // The parts are thrown away; the builder is run for what it does to attributes, filling in
    // defaults and restricting the entries.
    std::vector<TString> parts;
    SparkDSBuilder(attributes, parts);
}

CandidateDriverResolver &SparkDriverResolver::Get()
{
    // Made on first use (safely across threads) and kept until exit.
    static CandidateDriverResolver resolver({SparkConstants::valueDriverName, u"SparkDriverResolver",
        {SparkConstants::sDriver1_0_5, SparkConstants::valueDefaultDriverName, DriverBitness64, true},
        &CompleteSparkDriver});
    return resolver;
}

RefCntPtr<IProtocol> SparkDriverResolver::NewProtocol(const AttributeMap &attributes)
{
    return Get().NewProtocolOf<SparkProtocol>(attributes);
}

SparkProtocol::DriverInfo SparkDriverResolver::GetCurrentDriver()
{
    return Get().GetCurrentDriver();
}

bool SparkDriverResolver::DriverSupportsHTTPAuth(const TString &name, const VersionNumber &version)
{
    // Find gives a position, so 0 means that the name starts with the vendor. This test must not
    // call Get(): the resolver's own callback uses it, and a call while the static is being built
    // would enter its initialization again.
    if (name.Find(SparkConstants::valueVendorSimba) == 0)
        return version >= SparkConstants::sDriver1_0_5;
    return true;
}

bool SparkDriverResolver::AnyDriverSupportsHTTPAuth()
{
    return Get().AnySupportsHTTPAuth();
}
