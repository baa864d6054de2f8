/*
 * Adjusts a connection that has already been built from its attributes, using what only the XML
 * element can tell: whether an attribute was stated at all, and the variables child. Each parser
 * checks the element before it changes the connection, so a failed check leaves the connection as
 * it was. The Hive parser rewrites old sign-in values by a table, while the cube parsers share one
 * reader of variables, the flat-table one by way of SAP BW's.
 */
#include "connectors/infrastructure/ConnectionParsers.h"

#include "connectors/hana/HanaConnection.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/DataConnection.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DatabaseVariables.h"

namespace {

// What an old Hive sign-in value stands for; null leaves the attribute as it is.
struct HiveAuthMigration
{
    const char16_t *oldAuthentication;
    const char16_t *authentication;
    const char16_t *sslMode;
    // Must not be null in any row, since MigrateAuthType writes it without a test, unlike the two
    // columns before it.
    const char16_t *transportType;
};

// The old values mix sign-in, encryption and transport. The HTTPS row, for one, turns into user
// name and password, SSL required and HTTP transport, while the Kerberos row keeps its sign-in and
// SSL mode and only gains SASL transport.
constexpr HiveAuthMigration kHiveAuthMigrations[] = {
    {HiveConstants::valueAuthNone, nullptr, nullptr, HiveConstants::valueTransportBinary},
    {HiveConstants::valueAuthKerberos, nullptr, nullptr, HiveConstants::valueTransportSASL},
    {HiveConstants::valueAuthUserName, nullptr, nullptr, HiveConstants::valueTransportSASL},
    {HiveConstants::valueAuthUsernameAndPassword, nullptr, nullptr, HiveConstants::valueTransportSASL},
    {HiveConstants::valueAuthSSL, HiveConstants::valueAuthUsernameAndPassword, DataConnectionAttrs::valueSSLRequire,
        HiveConstants::valueTransportSASL},
    {HiveConstants::valueAuthHDIEmulator, HiveConstants::valueAuthUsernameAndPassword, nullptr,
        HiveConstants::valueTransportHTTP},
    {HiveConstants::valueAuthHDIService, HiveConstants::valueAuthUsernameAndPassword, nullptr,
        HiveConstants::valueTransportHTTP},
    {HiveConstants::valueAuthHTTP, HiveConstants::valueAuthUsernameAndPassword, nullptr,
        HiveConstants::valueTransportHTTP},
    {HiveConstants::valueAuthHTTPS, HiveConstants::valueAuthUsernameAndPassword, DataConnectionAttrs::valueSSLRequire,
        HiveConstants::valueTransportHTTP},
};

void CheckConnectionElement(const DOMElement &connElem)
{
    COR_CHECK(connElem.GetName() == XMLTokens::tagConnection);
}

void ReadVariables(const DOMElement &connectionElement, DataConnection &connection)
{
    if (const DOMElement *variables = connectionElement.GetChild(TString(XMLTokens::tagVariables)))
        connection.SetVariables(DBVariablesDataModelBuilder::ParseVariablesDataModel(*variables));
}

} // namespace

void HiveParser::ParseConnection(const DOMElement &connectionElement, DataConnection &connection)
{
    CheckConnectionElement(connectionElement);
    // The element is asked, not the connection, because it shows what the document itself stated.
    if (!connectionElement.HasAttribute(TString(DataConnectionAttrs::attrTransportType)) &&
        FeatureFlags::Get().IsOn(FeatureIds::kHiveTransportAndSSL))
        MigrateAuthType(connection);
}

// Not repeatable: an old HTTP sign-in becomes user name and password over HTTP, and a second run
// would match the user name and password row and change the transport to SASL. ParseConnection's
// test for a stated transport type keeps migrated documents out.
void HiveParser::MigrateAuthType(DataConnection &connection)
{
    const TString authentication = connection.GetConnectionAttribute(DataConnectionAttrs::attrAuthType);
    for (const HiveAuthMigration &migration : kHiveAuthMigrations) {
        if (authentication != migration.oldAuthentication)
            continue;
        if (migration.authentication)
            connection.SetConnectionAttribute(DataConnectionAttrs::attrAuthType, migration.authentication);
        if (migration.sslMode)
            connection.SetConnectionAttribute(DataConnectionAttrs::attrSSLMode, migration.sslMode);
        connection.SetConnectionAttribute(DataConnectionAttrs::attrTransportType, migration.transportType);
        return;
    }
}

void HanaParser::ParseConnection(const DOMElement &connElem, DataConnection &connection)
{
    CheckConnectionElement(connElem);
    COR_CHECK(connElem.GetAttribute(XMLTokens::attrClass) == HanaConstants::valueClassAttr);
    // SetVariables is reached through the base class, so the cast serves only to reject a
    // connection that is not HANA's before anything is read into it.
    auto *hanaConn = dynamic_cast<HanaConnection *>(&connection);
    COR_CHECK(hanaConn);
    ReadVariables(connElem, *hanaConn);
}

void SapBWParser::ParseConnection(const DOMElement &connectionElement, DataConnection &connection)
{
    CheckConnectionElement(connectionElement);
    ReadVariables(connectionElement, connection);
}

void CubeDenormParser::ParseConnection(const DOMElement &connectionElement, DataConnection &connection)
{
    // The element check sits in SapBWParser, so for any other cube class the element is not even
    // checked to be a connection.
    if (connection.GetConnectionAttribute(CubeDenormConstants::attrCubeConnClass) == SapBWConstants::valueClassAttr)
        SapBWParser::ParseConnection(connectionElement, connection);
}
