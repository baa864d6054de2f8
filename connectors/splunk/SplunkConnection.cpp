/*
 * Connects to Splunk through its ODBC driver. The connection object supplies the dialect and the
 * checks made at connect, while the protocol object turns the connection attributes into a connect
 * string and reads column metadata. The same string builder serves both opening a connection and
 * normalising its attributes, so the two see the server address in one form. A bad server or port
 * is refused while the string is being built, before the driver is asked to connect. After that, a
 * connect also fails if the tables cannot be listed.
 */
#include "connectors/splunk/SplunkConnection.h"

#include "connectors/frame/DriverMatchers.h"
#include "connectors/frame/ProviderCallbacks.h"
#include "connectors/splunk/SplunkDialect.h"
#include "platform/cordata/IProtocol.h"
#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/cormixins/ODBCDSBuilder.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corsys/TUrl.h"

#include <algorithm>

namespace {

constexpr int kHighestPort = 65535;

} // namespace

SplunkConnection::SplunkConnection(const AttributeMap &attributes)
    : ConnectorConnection(attributes, SplunkDialect::Singleton(), SplunkConstants::valueClassAttr,
          {{45, true}, {54, true}, {63, true}, {64, false}, {66, true}, {67, true}, {73, true}, {143, true},
              {75, false}, {76, false}, {26, false}, {27, false}, {14, false}, {342, true}, {343, true}, {366, false}})
{
    UseTestSetRewriting({SQLRelationTestV1Filter::TableTest::EveryTable});
}

RefCntPtr<DataConnection> SplunkConnection::CloneImpl() const
{
    // The copy constructor does the work; the returned pointer takes over the new object.
    return new SplunkConnection(*this);
}

const BaseDialect *SplunkConnection::GetDialectForVersion(const VersionNumber &)
{
    // The version is ignored because one dialect instance serves them all.
    return SplunkDialect::Singleton();
}

bool SplunkConnection::CanJoinRemotely(const DataConnection &) const
{
    // The other connection is not looked at, so even a second Splunk connection is refused.
    return false;
}

void SplunkConnection::GetAllowableProtocolCustomizations(std::set<TString> &names) const
{
    names = SQLODBCProtocol::ListAllowableCustomizations();
}

void SplunkConnection::RunConnectSteps(const ProtocolRef &protocol)
{
    // The list itself is thrown away.
    try {
        // Only whether the tables can be listed matters.
        protocol->EnumerateTables(GetConnectionInfo());
    } catch (DataSourceException &failure) {
        // The failure is caught by reference, so the new type is set on the exception in flight
        // and the bare throw below sends that same object on. Other types pass through unchanged.
        if (failure.GetType() == DataSourceExceptionTypes::kLinkFailure)
            failure.SetType(DataSourceExceptionTypes::kConnectFailure);
        throw;
    }
}

SplunkProtocol::SplunkProtocol(const AttributeMap &attributes) : ConnectorProtocol(attributes, &SplunkDSBuilder)
{
    SetCapabilities({{272, true}, {158, true}, {314, true}, {312, true}, {244, true}});
    LoadVersionDetails();
    UsePlainDestructor();
    UseMetadataRewriting({});
    LogConnection();
}

void SplunkProtocol::ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records)
{
    // The base has to fill the records first. The column is then dropped before the rewriting,
    // which therefore does not see it. The whole name is compared, so a column called linecount2
    // stays.
    SQLODBCProtocol::ReadMetadataImpl(attributes, records);
    records.erase(std::remove_if(records.begin(), records.end(),
                      [](const MetadataRecord &record) { return record.GetRemoteName() == u"linecount"; }),
        records.end());
    RewriteMetadataOf(LookupString(attributes, DataConnectionAttrs::attrTablename), records);
}

TString SplunkProtocol::ServerUrl(const TString &server, const TString &port)
{
    // A bare host name is read as the management port's scheme would write it.
    TUrl url(server.contains(u"://") ? server : TString(SplunkConstants::valueDefaultProtocol) + server);
    // Checked after the scheme is added, since a bare host name is not a complete URL by itself.
    if (!url.IsValid())
        throw DataSourceException(TString(u"The Splunk server is not a URL with a host name, such as "
                                          u"https://splunk.example."),
            DataSourceExceptionTypes::kGeneral);
    // Blanks around the number are accepted, but a port of blanks alone is not empty: it is
    // trimmed to nothing, fails to parse and is refused.
    if (!port.empty()) {
        bool ok = false;
        const int number = port.trimmed().toInt(&ok, 10);
        if (!ok || number <= 0 || number > kHighestPort)
            throw DataSourceException(TString(u"The Splunk port \"") + port + u"\" is not a port number.",
                DataSourceExceptionTypes::kGeneral);
        url.SetPort(number);
    }
    return url.ToString();
}

TString SplunkProtocol::MatchDriver(std::set<TString> installed, TString requested)
{
    return DriverMatchers::MatchFixedName(installed, requested, TString(SplunkConstants::valueDriver));
}

void SplunkProtocol::SplunkDSBuilder(AttributeMap &attributes, std::vector<TString> &parts)
{
    ODBCDSBuilder builder(attributes,
        {DataConnectionAttrs::attrServer, DataConnectionAttrs::attrPort, DataConnectionAttrs::attrUsername,
            DataConnectionAttrs::attrPassword});
    // The braces keep a driver name with spaces or punctuation in it as one value in the connect
    // string.
    builder.SetDriver(BraceDriverName(ODBCProtocol::MatchDriverForBitness<SplunkProtocol>(TString()).first));
    // Server and port are joined into this one value and are not written under keywords of their
    // own.
    builder.Set(TString(u"URL"),
        ServerUrl(
            builder.Attribute(DataConnectionAttrs::attrServer), builder.Attribute(DataConnectionAttrs::attrPort)));
    builder.Set(TString(u"MAXCOUNT"), TString(u"0"));
    builder.Set(TString(u"USECOMPRESSION"), TString(u"Y"));
    builder.Set(TString(u"USENATIVEQUERY"), TString(u"N"));
    builder.SetFromAttribute(ODBCConnectStringConstants::KEY_UID, DataConnectionAttrs::attrUsername);
    builder.SetFromAttribute(ODBCConnectStringConstants::KEY_PWD, DataConnectionAttrs::attrPassword);
    // The parts are handed over only here, so an exception from ServerUrl leaves the caller's list
    // as it was.
    builder.Build(parts);
}

void SplunkProtocol::NormalizeConnectionInfo(AttributeMap &attributes)
{
    // Takes the builder as a template argument, so normalising follows the same rules as
    // connecting.
    ProviderCallbacks::NormalizeConnectionInfo<&SplunkDSBuilder>(attributes);
}

DriverBitness SplunkProtocol::DetectDriverBitness(const AttributeMap &attributes)
{
    return ProviderCallbacks::DetectDriverBitness<SplunkProtocol>(attributes);
}
