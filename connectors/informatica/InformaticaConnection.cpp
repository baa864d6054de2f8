/*
 * Connects to Informatica Data Services over ODBC: the connection object settles the dialect, the
 * collation and the test data names, while the protocol object builds its connect string and
 * connects within its own constructor. InformaticaDSBuilder is where that string is put together;
 * the constructor hands it to ConnectSelfBuilt, and NormalizeConnectionInfo is bound to the same
 * function, so a key added there reaches both.
 */
#include "connectors/informatica/InformaticaConnection.h"

#include "connectors/frame/DriverMatchers.h"
#include "connectors/frame/ProviderCallbacks.h"
#include "connectors/informatica/InformaticaDialect.h"
#include "platform/corcore/Collation.h"
#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cormixins/ODBCDSBuilder.h"

InformaticaConnection::InformaticaConnection(const AttributeMap &attributes)
    : ConnectorConnection(attributes, InformaticaDialect::Singleton(), InformaticaConstants::valueClassAttr,
          {{14, true}, {149, true}, {62, true}, {67, false}, {143, true}, {26, true}, {27, true}, {46, true},
              {343, true}, {366, false}})
{
    UseTestSetRewriting({SQLRelationTestV1Filter::TableTest::InSchema});
}

RefCntPtr<DataConnection> InformaticaConnection::CloneImpl() const
{
    return new InformaticaConnection(*this);
}

// The version is ignored, and GetDialectForServer forwards here, so a server of any version gets
// the one shared dialect.
const BaseDialect *InformaticaConnection::GetDialectForVersion(const VersionNumber &)
{
    return InformaticaDialect::Singleton();
}

TString InformaticaConnection::GetTestV1SchemaName() const
{
    return TString(InformaticaConstants::sTestV1SchemaName);
}

TString InformaticaConnection::GetTestV1TablePrefix() const
{
    return TString(InformaticaConstants::sTestV1TablePrefix);
}

void InformaticaConnection::LoadDefaultCollation(const ProtocolRef &, Collation &collation)
{
    collation = GetBinaryCollation();
}

InformaticaProtocol::InformaticaProtocol(const AttributeMap &attributes)
{
    UsePlainDestructor();
    UseMetadataRewriting({TString(InformaticaConstants::sTestV1TablePrefix)});
    // This call connects, so the settings above come before it and the logging after it. The
    // numbers that also stand in the connection's list (14, 149, 62, 67, 143, 26 and 27) have the
    // same values there; a change to one has to be made in both to keep them in step.
    ConnectSelfBuilt(attributes, &InformaticaDSBuilder,
        {{14, true}, {248, true}, {149, true}, {62, true}, {67, false}, {143, true}, {26, true}, {27, true},
            {152, false}});
    LogConnection();
}

TString InformaticaProtocol::MatchDriver(std::set<TString> installed, TString)
{
    // The group captures the version, the run of non-blanks after the fixed text: a name ending in
    // "ODBC Driver 10.2" yields 10.2. The ^ keeps out names that merely contain the text further
    // on.
    return DriverMatchers::MatchNewestVersion(installed, TString(u"^Informatica Data Services ODBC Driver (\\S+)\\b"));
}

void InformaticaProtocol::InformaticaDSBuilder(AttributeMap &attributes, std::vector<TString> &parts)
{
    // These six attributes are the ones the SetFromAttribute calls below read; the list and the
    // calls have to change together.
    ODBCDSBuilder builder(attributes,
        {DataConnectionAttrs::attrServer, DataConnectionAttrs::attrPort, DataConnectionAttrs::attrUsername,
            DataConnectionAttrs::attrPassword, DataConnectionAttrs::attrDatabase, DataConnectionAttrs::attrService});
    // The matcher braces the name itself.
    builder.SetDriver(ODBCProtocol::MatchDriverForBitness<InformaticaProtocol>(TString()).first);
    builder.SetFromAttribute(TString(u"DIS"), DataConnectionAttrs::attrService);
    builder.Set(TString(u"AUTHMODE"), TString(u"Native or LDAP authentication"));
    builder.SetFromAttribute(ODBCConnectStringConstants::KEY_DATABASE, DataConnectionAttrs::attrDatabase);
    builder.SetFromAttribute(ODBCConnectStringConstants::KEY_SERVER, DataConnectionAttrs::attrServer);
    builder.SetFromAttribute(ODBCConnectStringConstants::KEY_PORT, DataConnectionAttrs::attrPort);
    builder.SetFromAttribute(ODBCConnectStringConstants::KEY_UID, DataConnectionAttrs::attrUsername);
    builder.SetFromAttribute(ODBCConnectStringConstants::KEY_PWD, DataConnectionAttrs::attrPassword);
    builder.Build(parts);
}

void InformaticaProtocol::NormalizeConnectionInfo(AttributeMap &attributes)
{
    ProviderCallbacks::NormalizeConnectionInfo<&InformaticaDSBuilder>(attributes);
}

DriverBitness InformaticaProtocol::DetectDriverBitness(const AttributeMap &attributes)
{
    return ProviderCallbacks::DetectDriverBitness<InformaticaProtocol>(attributes);
}
