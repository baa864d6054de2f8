/*
 * Opens and describes a MarkLogic connection over ODBC. The connection class supplies the
 * capabilities and the one dialect, while the protocol class builds the connect string, prepares
 * the session and reads the metadata. The constructor hands the connect-string builder to the base
 * protocol, and the builder finds its driver through the locator that calls back into MatchDriver.
 * InitSession then sets the time zone and capabilities of the session, and each metadata read
 * passes through MarkCasts before the rewriter.
 */
#include "connectors/marklogic/MarkLogicConnection.h"

#include "connectors/frame/ProviderCallbacks.h"
#include "connectors/marklogic/MarkLogicDialect.h"
#include "connectors/postgresql/PostgreSQLShared.h"
#include "platform/corcore/LogImpl.h"
#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cormixins/ODBCDSBuilder.h"
#include "platform/corquery/MetadataRecord.h"

MarkLogicConnection::MarkLogicConnection(const AttributeMap &attributes)
    : ConnectorConnection(attributes, MarkLogicDialect::Singleton(), MarkLogicConstants::valueClassAttr,
          {{26, false}, {27, false}, {14, false}, {216, true}, {215, true}, {11, true}, {28, true}, {33, false},
              {34, true}, {45, false}, {63, true}, {66, true}, {76, true}, {135, true}, {52, false}, {53, true},
              {9, false}})
{
    // Written after the base has taken the caller's attributes, so it replaces a database given
    // there. The connect string reads its DATABASE entry from this same attribute.
    SetConnectionAttribute(DataConnectionAttrs::attrDatabase, MarkLogicConstants::valueDefaultCatalog);
}

RefCntPtr<DataConnection> MarkLogicConnection::CloneImpl() const
{
    return new MarkLogicConnection(*this);
}

const BaseDialect *MarkLogicConnection::GetDialectForVersion(const VersionNumber &)
{
    return MarkLogicDialect::Singleton();
}

AttributeMap MarkLogicConnection::ExtractUnknownKeychainAttributes(AttributeMap &attributes)
{
    return ProviderCallbacks::ExtractUnknownKeychainAttributes(
        attributes, {DataConnectionAttrs::attrNativeODBCProtocol});
}

DataValue MarkLogicConnection::GetServerVariableImpl(const TString &name, DataType type) const
{
    return PostgreSQLShared::ReadServerVariable(*this, PostgreSQLShared::ShowStatement(name), name, type);
}

void MarkLogicConnection::LoadDefaultCollation(const ProtocolRef &, Collation &)
{ }

// The builder is a static function and needs no protocol object, so it can be given to the base
// constructor before this class's own part exists.
MarkLogicODBCProtocol::MarkLogicODBCProtocol(const AttributeMap &attributes)
    : ConnectorProtocol(attributes, &BuildWithStackLocator<DriverLocator, &MarkLogicDSBuilder>)
{
    UseGuardedDestructor(u"MarkLogicODBCProtocol::~MarkLogicODBCProtocol");
    UseMetadataRewriting({});
    LogConnection();
}

void MarkLogicODBCProtocol::InitSession()
{
    // The base session comes first: the statement below needs an open session, and the
    // capabilities below are applied after the base's set-up.
    ConnectorProtocol::InitSession();
    ExecuteSQLImmediate(TString(u"SET TIMEZONE TO 'UTC'"));
    SetCapabilities({{216, true}, {215, true}, {234, true}, {233, true}, {264, true}, {267, true}, {148, true},
        {246, true}, {76, true}, {245, false}});
}

// Sets the flag on date and date-time columns and leaves the other records as they were; it does
// not clear a flag set earlier.
void MarkLogicODBCProtocol::MarkCasts(std::vector<MetadataRecord> &records)
{
    for (MetadataRecord &record : records) {
        if (record.GetLocalType() == DT_DATETIME || record.GetLocalType() == DT_DATE)
            record.SetCastToLocalType(true);
    }
}

void MarkLogicODBCProtocol::ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records)
{
    SQLODBCProtocol::ReadMetadataImpl(attributes, records);
    // Marks what the base call has just put in the list, so this cannot move above it. The
    // rewriter below then receives records that already carry their casts.
    MarkCasts(records);
    RewriteMetadataOf(LookupString(attributes, DataConnectionAttrs::attrTablename), records);
}

// The names are tried in the set's sorted order, not by preference between the two drivers: if
// both are installed, the one that sorts first is returned. A match is by prefix, so an installed
// name with a suffix after the driver name is accepted too.
TString MarkLogicODBCProtocol::MatchDriver(std::set<TString> installed, TString requested)
{
    // With a request both prefixes become that request, and the built-in names play no part.
    const TString first = requested.empty() ? TString(MarkLogicConstants::sDriverName_32bit) : requested;
    const TString second = requested.empty() ? TString(MarkLogicConstants::sDriverName_64bit) : requested;
    for (const TString &name : installed) {
        if (name.Find(first) == 0 || name.Find(second) == 0) {
            LogMessage(TLog::Information, TString(u"Detected driver: ") + name);
            return name;
        }
    }
    // An empty text tells the caller that no installed driver matched.
    return TString();
}

void MarkLogicODBCProtocol::MarkLogicDSBuilder(
    AttributeMap &attributes, std::vector<TString> &parts, const ::DriverLocator &locator)
{
    ODBCDSBuilder builder(attributes,
        {DataConnectionAttrs::attrServer, DataConnectionAttrs::attrDatabase, DataConnectionAttrs::attrUsername,
            DataConnectionAttrs::attrPassword, DataConnectionAttrs::attrPort, DataConnectionAttrs::attrSSLMode});
    // Braces keep the driver name one value in an ODBC connect string, whatever spaces or
    // punctuation it has.
    builder.SetDriver(BraceDriverName(locator.LocateDriver(TString())));
    builder.SetFromAttribute(TString(u"DATABASE"), DataConnectionAttrs::attrDatabase);
    builder.SetFromAttribute(TString(u"SERVER"), DataConnectionAttrs::attrServer);
    builder.SetFromAttribute(TString(u"UID"), DataConnectionAttrs::attrUsername);
    builder.SetFromAttribute(TString(u"PWD"), DataConnectionAttrs::attrPassword);
    builder.SetFromAttribute(TString(u"PORT"), DataConnectionAttrs::attrPort);
    // The data source's SSL choice is honoured: any mode asks for an encrypted link.
    const bool ssl = !LookupString(attributes, DataConnectionAttrs::attrSSLMode).empty();
    builder.Set(TString(u"SSLmode"), ssl ? DataConnectionAttrs::valueSSLRequire : DataConnectionAttrs::valueSSLAllow);
    builder.Set(TString(u"BOOLSASCHAR"), TString(u"0"));
    builder.Set(TString(u"LFCONVERSION"), TString(u"0"));
    builder.Set(TString(u"UseDeclareFetch"), TString(u"0"));
    // The parts are written from the entries set so far, so a new entry belongs above this call.
    builder.Build(parts);
}

void MarkLogicODBCProtocol::NormalizeConnectionInfo(AttributeMap &attributes)
{
    std::vector<TString> parts;
    // Runs the builder for its effect on the attributes, which it takes by reference; the parts
    // are dropped.
    MarkLogicDSBuilder(attributes, parts, DriverLocator());
}

DriverBitness MarkLogicODBCProtocol::DetectDriverBitness(const AttributeMap &attributes)
{
    // The match gives a pair, of which the bitness is the second member.
    return ODBCProtocol::MatchDriverForBitness<MarkLogicODBCProtocol>(
        LookupString(attributes, DataConnectionAttrs::attrExpectedDriverVersion))
        .second;
}

std::set<DataConnectionDiagnostics::DriverDetails> MarkLogicODBCProtocol::EnumerateSupportedDrivers(AttributeMap)
{
    // The two entries have the same version and differ by driver name, the same two names that
    // MatchDriver looks for.
    return {{VersionNumber(7, 0, 0), TString(MarkLogicConstants::sDriverName_32bit), 2},
        {VersionNumber(7, 0, 0), TString(MarkLogicConstants::sDriverName_64bit), 2}};
}
