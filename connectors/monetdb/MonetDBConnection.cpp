#include "connectors/monetdb/MonetDBConnection.h"

#include "connectors/frame/ProviderCallbacks.h"
#include "connectors/monetdb/MonetDBDialect.h"
#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cormixins/ODBCDSBuilder.h"

MonetDBConnection::MonetDBConnection(const AttributeMap &attributes)
    : ConnectorConnection(attributes, MonetDBDialect::Singleton(), MonetDBConstants::valueClassAttr,
          {{9, true}, {11, true}, {26, true}, {27, false}, {14, true}, {60, false}, {28, true}, {34, true}, {45, true},
              {52, true}, {54, true}, {53, false}, {63, true}, {64, true}, {66, true}, {67, false}, {73, true},
              {77, false}, {78, true}, {79, true}})
{
    UseInsertVariant(InsertVariant::ThroughProtocolInserter);
    UseTestSetRewriting({SQLRelationTestV1Filter::TableTest::EveryTable, TestSetRewriting::NotFoundLog::AfterSpace,
        u"MonetDBConnection"});
}

RefCntPtr<DataConnection> MonetDBConnection::CloneImpl() const
{
    return new MonetDBConnection(*this);
}

const BaseDialect *MonetDBConnection::GetDialectForVersion(const VersionNumber &)
{
    return MonetDBDialect::Singleton();
}

AttributeMap MonetDBConnection::ExtractUnknownKeychainAttributes(AttributeMap &attributes)
{
    return ProviderCallbacks::ExtractUnknownKeychainAttributes(
        attributes, {DataConnectionAttrs::attrNativeODBCProtocol});
}

void MonetDBConnection::GetAllowableProtocolCustomizations(std::set<TString> &names) const
{
    names = SQLODBCProtocol::ListAllowableCustomizations();
}

VersionNumber MonetDBConnection::GetServerVersion() const
{
    return VersionNumber(GetServerVersionString(), u'.', u' ', 1);
}

MonetDBODBCProtocol::MonetDBODBCProtocol(const AttributeMap &attributes) : ConnectorProtocol(attributes, &Build)
{
    SetCapabilities({{149, true}});
    UseGuardedDestructor(u"MonetDBODBCProtocol::~MonetDBODBCProtocol");
    UseMetadataRewriting({TString(), u"MonetDBODBCProtocol::ReadMetadataImpl"});
    LogConnection();
}

const DriverTable &MonetDBODBCProtocol::SupportedDrivers()
{
    static const DriverTable table{{VersionNumber(11, 19, 9), TString(MonetDBConstants::valueDriver), 2}};
    return table;
}

TString MonetDBODBCProtocol::MatchDriver(std::set<TString> installed, TString requested)
{
    return DriverMatchers::MatchFromTable(installed, requested, SupportedDrivers(),
        TString(u"MonetDBODBCProtocol::MatchDriver"),
        TString(u"%1: Unable to locate any of the expected Ingres MonetDB drivers."));
}

void MonetDBODBCProtocol::MonetDBDSBuilder(
    AttributeMap &attributes, std::vector<TString> &parts, const ::DriverLocator &locator)
{
    ODBCDSBuilder builder(attributes,
        {DataConnectionAttrs::attrServer, DataConnectionAttrs::attrDatabase,
            DataConnectionAttrs::attrExpectedDriverVersion, DataConnectionAttrs::attrUsername,
            DataConnectionAttrs::attrPassword});
    builder.SetDriver(
        BraceDriverName(locator.LocateDriver(builder.Attribute(DataConnectionAttrs::attrExpectedDriverVersion))));
    builder.SetFromAttribute(ODBCConnectStringConstants::KEY_DATABASE, DataConnectionAttrs::attrDatabase);
    builder.SetFromAttribute(TString(u"HOST"), DataConnectionAttrs::attrServer);
    builder.SetFromAttribute(ODBCConnectStringConstants::KEY_PORT, DataConnectionAttrs::attrPort);
    builder.SetFromAttribute(ODBCConnectStringConstants::KEY_UID, DataConnectionAttrs::attrUsername);
    builder.SetFromAttribute(ODBCConnectStringConstants::KEY_PWD, DataConnectionAttrs::attrPassword);
    builder.Build(parts);
}

void MonetDBODBCProtocol::Build(AttributeMap &attributes, std::vector<TString> &parts)
{
    BuildWithStackLocator<DriverLocator, &MonetDBDSBuilder>(attributes, parts);
}

void MonetDBODBCProtocol::NormalizeConnectionInfo(AttributeMap &attributes)
{
    ProviderCallbacks::NormalizeConnectionInfo<&Build>(attributes);
}

DriverBitness MonetDBODBCProtocol::DetectDriverBitness(const AttributeMap &attributes)
{
    return ProviderCallbacks::DetectDriverBitness<MonetDBODBCProtocol>(attributes);
}

std::set<DataConnectionDiagnostics::DriverDetails> MonetDBODBCProtocol::EnumerateSupportedDrivers(AttributeMap)
{
    return ProviderCallbacks::EnumerateSupportedDrivers(SupportedDrivers());
}
