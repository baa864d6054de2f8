/*
 * Connects to Apache Drill over ODBC. The connection class supplies the dialect and default
 * settings; the protocol class turns connection attributes into the parts of a connect string and
 * finds the installed driver. Both the protocol's constructor and NormalizeConnectionInfo hand on
 * the same DrillDSBuilder, so connecting and normalizing work from one list of known attributes.
 */
#include "connectors/drill/DrillConnection.h"

#include "connectors/drill/DrillDialect.h"
#include "connectors/frame/ProviderCallbacks.h"
#include "platform/cordata/DataClassValidator.h"
#include "platform/cordata/DataConnectionAuthentication.h"
#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cormixins/ODBCDSBuilder.h"

#include <map>

namespace {

namespace DrillAttrs = DataConnectionAttrs;

constexpr const char16_t *kAdvancedPropertiesKey = u"AdvancedProperties";
// Written braced: the driver reads its own pairs inside the one value.
constexpr const char16_t *kDefaultAdvancedProperties = u"ExcludedSchemas=sys,INFORMATION_SCHEMA";

// The built-in pairs other than AdvancedProperties are formatted here, so their values share one
// set of special characters.
TString DrillPair(const TString &key, const TString &value)
{
    return ODBCProtocol::FormatKeyValuePair(key, value, ODBCConnectStringConstants::SPECIAL_CHARS, false);
}

} // namespace

DrillConnection::DrillConnection(const AttributeMap &attributes)
    : ConnectorConnection(attributes, DrillDialect::Singleton(), DrillConstants::valueClassAttr,
          {{14, false}, {45, false}, {51, false}, {55, true}, {54, false}, {53, false}, {52, true}, {135, false},
              {137, false}, {58, true}, {139, false}, {141, true}, {62, false}, {64, true}, {66, true}, {67, true},
              {69, true}, {366, true}, {73, true}, {143, true}, {144, false}, {142, false}, {75, false}, {76, true},
              {26, false}, {27, false}})
{ }

RefCntPtr<DataConnection> DrillConnection::CloneImpl() const
{
    return new DrillConnection(*this);
}

// The version is ignored: each server gets the instance that the constructor passes to the base
// class.
const BaseDialect *DrillConnection::GetDialectForVersion(const VersionNumber &)
{
    return DrillDialect::Singleton();
}

AttributeMap DrillConnection::ExtractUnknownKeychainAttributes(AttributeMap &attributes)
{
    return ProviderCallbacks::ExtractUnknownKeychainAttributes(attributes);
}

RefCntPtr<DataSource> DrillConnection::ValidateConnection(NamespaceEditor &editor, AttributeMap &attributes,
    const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection> connection,
    ValidatingConnector::Authenticator &authenticator)
{
    return DataClassValidator::ValidateConnectionImpl(editor, attributes, dataSource, connection, authenticator);
}

DrillProtocol::DrillProtocol(const AttributeMap &attributes) : ConnectorProtocol(attributes, &DrillDSBuilder)
{
    UseGuardedDestructor(u"DrillProtocol::~DrillProtocol");
    LogConnection();
}

void DrillProtocol::InitSession()
{
    SQLODBCProtocol::InitSession();
    // Set after the base call, so that these values stand over any it sets for the same
    // capabilities.
    SetCapabilities({{158, true}, {243, true}, {244, false}, {245, false}, {227, false}, {148, true}});
}

void DrillProtocol::DrillDSBuilder(AttributeMap &attributes, std::vector<TString> &parts)
{
    // Exact text: another letter case is a direct connection.
    const bool zooKeeper = attributes[DrillAttrs::attrConnectionType] == DrillConstants::valueConnectionTypeZooKeeper;
    // Server is needed either way, but ZooKeeper goes with a service and a direct connection with
    // a port; the one not in use is left out. An attribute newly read below must be added here
    // too, since RestrictConnectionInfo works from this list.
    std::vector<const char16_t *> known{DrillAttrs::attrClass, DrillAttrs::attrServer,
        zooKeeper ? DrillAttrs::attrService : DrillAttrs::attrPort, DrillAttrs::attrUsername, DrillAttrs::attrPassword,
        DrillAttrs::attrConnectionType, DrillAttrs::attrAuthentication, ODBCConstants::attrODBCConnectStringExtras,
        DrillAttrs::attrProtocolCustomizations};
    DataConnectionAuthentication::SetImpersonateAttributes(attributes, known);
    // The defaults go in before the extras are processed, and the pairs below read them back from
    // this map and not from the constants, so a change made to the map in between reaches the
    // connect string.
    std::map<TString, TString> local{{ODBCConnectStringConstants::KEY_DRIVER, DrillConstants::valueDriverName},
        {kAdvancedPropertiesKey, kDefaultAdvancedProperties}};
    TString extras = attributes[ODBCConstants::attrODBCConnectStringExtras];
    if (!extras.empty())
        extras = ODBCProtocol::ProcessConnectionExtras(attributes, local, known, extras);

    // Formatted first, appended together: a refused value leaves no part behind.
    std::vector<TString> built{DrillPair(ODBCConnectStringConstants::KEY_DRIVER,
                                   BraceDriverName(local[ODBCConnectStringConstants::KEY_DRIVER])),
        DrillPair(ODBCConnectStringConstants::KEY_UID, attributes[DrillAttrs::attrUsername]),
        DrillPair(ODBCConnectStringConstants::KEY_PWD, attributes[DrillAttrs::attrPassword]),
        DrillPair(TString(u"ConnectionType"), attributes[DrillAttrs::attrConnectionType]),
        DrillPair(TString(u"AuthenticationType"), attributes[DrillAttrs::attrAuthentication]),
        ODBCProtocol::FormatKeyValuePair(kAdvancedPropertiesKey, local[kAdvancedPropertiesKey], u"", true)};
    // The server attribute changes meaning with the type: a ZooKeeper connection sends it as
    // ZKQuorum beside the cluster id, a direct one as Host beside the port.
    if (zooKeeper) {
        built.push_back(DrillPair(TString(u"ZKClusterId"), attributes[DrillAttrs::attrService]));
        built.push_back(DrillPair(TString(u"ZKQuorum"), attributes[DrillAttrs::attrServer]));
    } else {
        built.push_back(DrillPair(TString(u"Host"), attributes[DrillAttrs::attrServer]));
        built.push_back(DrillPair(ODBCConnectStringConstants::KEY_PORT, attributes[DrillAttrs::attrPort]));
    }
    // Skipped when empty, so that no blank part is added.
    if (!extras.empty())
        built.push_back(extras);
    parts.insert(parts.end(), built.begin(), built.end());
    // Comes after the last read of attributes, since this call is handed the map itself.
    ODBCProtocol::RestrictConnectionInfo(attributes, known);
}

// The second argument is unused; Drill's driver name is the one prefix looked for.
TString DrillProtocol::MatchDriver(std::set<TString> installed, TString)
{
    return DriverMatchers::MatchByPrefixes(installed, {TString(DrillConstants::valueDriverName)});
}

DriverBitness DrillProtocol::DetectDriverBitness(const AttributeMap &)
{
    // The attributes don't matter here: the bitness is the second half of the match for Drill's
    // driver name.
    return ODBCProtocol::MatchDriverForBitness<DrillProtocol>(TString(DrillConstants::valueDriverName)).second;
}

void DrillProtocol::NormalizeConnectionInfo(AttributeMap &attributes)
{
    ProviderCallbacks::NormalizeConnectionInfo<&DrillDSBuilder>(attributes);
}
