/*
 * Connects to ParAccel servers over ODBC and fits the connection to the server's version. The
 * protocol class builds the connect string, opens the session and, if the driver does not suit the
 * server found, tries again with the other driver. The connection class then picks the dialect for
 * that version, adjusts capabilities and reads server variables and the collation through the
 * shared PostgreSQL helpers. Driver choice runs through the preferred-driver attribute, which both
 * the builder and the retry read.
 */
#include "connectors/paraccel/ParAccelConnection.h"

#include "connectors/frame/ProviderCallbacks.h"
#include "connectors/paraccel/ParAccelDialect.h"
#include "connectors/postgresql/PostgreSQLShared.h"
#include "platform/corcore/LogImpl.h"
#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordata/ProtocolBase.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cormixins/ODBCDSBuilder.h"

namespace {

constexpr int kTempTablesOnProtocol = 22;

ProtocolBase &ParAccelProtocolBase(const ProtocolRef &protocol)
{
    // Capabilities are set on ProtocolBase, not on the interface, so a protocol of another kind
    // fails the check here instead of being used through a null pointer.
    auto *base = dynamic_cast<ProtocolBase *>(protocol.Get().get());
    COR_CHECK(base != nullptr);
    return *base;
}

VersionNumber ParAccelServerVersion(IProtocol &protocol)
{
    return VersionNumber(protocol.GetServerVersionString(), u'.', u'-', 0);
}

TString RequestedParAccelDriver(const AttributeMap &attributes)
{
    return LookupString(attributes, ParAccelConstants::attrPreferredDriverName);
}

// MatchDriver returns names in braces, as the connect string needs them, while the driver-name
// constants have none. The braces must go before the two are compared.
TString WithoutBraces(TString name)
{
    name.replace(u"{", u"");
    name.replace(u"}", u"");
    return name;
}

} // namespace

ParAccelConnection::ParAccelConnection(const AttributeMap &attributes)
    : ConnectorConnection(attributes, ParAccelDialect::Singleton(), ParAccelConstants::valueClassAttr,
          {{11, true}, {26, true}, {27, false}, {14, true}, {60, false}, {28, true}, {34, true}, {45, false},
              {52, true}, {53, true}, {63, true}, {66, true}, {67, false}, {75, true}, {73, true}, {77, false},
              {78, true}, {79, false}})
{
    UseInsertVariant(InsertVariant::InTransaction);
}

RefCntPtr<DataConnection> ParAccelConnection::CloneImpl() const
{
    return new ParAccelConnection(*this);
}

// Tests run from the newest version down, so the first match is the highest dialect the server
// reaches. A 3.7 server fails the 4.0 test and gets the 3.5 dialect; anything below 3.0 gets the
// base dialect.
const BaseDialect *ParAccelConnection::GetDialectForVersion(const VersionNumber &version)
{
    if (version >= ParAccelConstants::sVersion40)
        return ParAccel40Dialect::Singleton();
    if (version >= ParAccelConstants::sVersion35)
        return ParAccel35Dialect::Singleton();
    if (version >= ParAccelConstants::sVersion30)
        return ParAccel30Dialect::Singleton();
    return ParAccelDialect::Singleton();
}

AttributeMap ParAccelConnection::ExtractUnknownKeychainAttributes(AttributeMap &attributes)
{
    return ProviderCallbacks::ExtractUnknownKeychainAttributes(
        attributes, {DataConnectionAttrs::attrNativeODBCProtocol});
}

TString ParAccelConnection::MatchDriver(std::set<TString> installed, TString requested)
{
    // The set decides which driver counts as first: its sort order, not the order of installation.
    // A request narrows the search but does not widen it, so asking for an installed driver with
    // some other name still gives an empty result.
    for (const TString &name : installed) {
        if (!requested.empty() && !name.EqualsNoCase(requested))
            continue;
        if (name.EqualsNoCase(ParAccelConstants::sDriverName40) || name.EqualsNoCase(ParAccelConstants::sDriverName))
            return TString(u"{") + name + u"}";
    }
    return TString();
}

TString ParAccelConnection::JoinFlagAlias(const TString &alias) const
{
    // The base class's alias goes through the same mangling as other identifiers, so both spell it
    // alike.
    return MangleIdentifier(ConnectorConnection::JoinFlagAlias(alias));
}

void ParAccelConnection::RunConnectSteps(const ProtocolRef &protocol)
{
    ParAccelProtocolBase(protocol).SetCapability(kTempTablesOnProtocol, false);
    if (GetServerVersion() >= ParAccelConstants::sVersion35) {
        // These values replace some of the constructor's: 26 and 14 go from true to false, 67, 77
        // and 79 from false to true, and 27 stays false. Capability 68 is set only here. The
        // return below keeps these servers from being probed for temporary tables.
        ApplyCapabilities(
            *this, {{26, false}, {27, false}, {14, false}, {67, true}, {77, true}, {79, true}, {68, true}});
        return;
    }
    PostgreSQLShared::ProbeTemporaryTables(*this);
}

DataValue ParAccelConnection::GetServerVariableImpl(const TString &name, DataType type) const
{
    return PostgreSQLShared::ReadServerVariable(*this, PostgreSQLShared::ShowStatement(name), name, type);
}

void ParAccelConnection::LoadDefaultCollation(const ProtocolRef &, Collation &collation)
{
    collation = ParAccelDialect::Singleton()->GetCollationForLocale(
        PostgreSQLShared::DetectServerLocale(*this, u"ParAccelConnection"));
}

ParAccelODBCProtocol::ParAccelODBCProtocol(const AttributeMap &attributes)
    : ConnectorProtocol(attributes, &BuildWithStackLocator<DriverLocator, &ParAccelDSBuilder>)
{
    UseGuardedDestructor(u"ParAccelODBCProtocol::~ParAccelODBCProtocol");
    // The version can be asked for only after the base constructor has run. Capabilities 149 and
    // 252 depend on it; the three set next hold for every version.
    if (ParAccelServerVersion(*this) >= ParAccelConstants::sVersion40)
        SetCapabilities({{149, true}, {252, true}});
    SetCapabilities({{264, true}, {267, true}, {268, true}});
    LogConnection();
}

RefCntPtr<IProtocol> ParAccelODBCProtocol::NewProtocol(const AttributeMap &attributes)
{
    const TString function(u"ParAccelODBCProtocol::NewProtocol");
    // The retry changes the preferred driver in this copy, so the caller's attributes keep their
    // own choice.
    AttributeMap working = attributes;
    // The first pass uses the driver asked for or found, the second the one the server's version
    // calls for. A 4.0 server reached through the older driver name is closed, the preference is
    // set to the 4.0 name, and the loop runs once more.
    for (int attemptsLeft = 2; attemptsLeft > 0; --attemptsLeft) {
        if (attemptsLeft < 2)
            LogMessage(TLog::Warning,
                function + u": Connection attempt failed, " + TString::number(attemptsLeft) + u" retries remaining");
        RefCntPtr<ParAccelODBCProtocol> protocol;
        try {
            protocol = new ParAccelODBCProtocol(working);
        } catch (const DataSourceException &failure) {
            // An exception ends the whole attempt, whatever its type; type 3 merely adds a log
            // line first. The second pass is for a driver that connected but does not fit, not for
            // a failed connection.
            if (failure.GetType() == 3)
                LogMessage(TLog::Warning,
                    function +
                        u": UnableToConnect exception thrown attempting to connect to "
                        u"server.");
            throw;
        }
        const VersionNumber version = ParAccelServerVersion(*protocol);
        // The driver is looked up again with the same request the builder used, which gives the
        // name the connection was opened with. This must come before the preference is changed
        // below.
        const TString used = WithoutBraces(LocateDriver(RequestedParAccelDriver(working)).first);
        const TString expected(version >= ParAccelConstants::sVersion40 ? ParAccelConstants::sDriverName40
                                                                        : ParAccelConstants::sDriverName);
        if (used.EqualsNoCase(expected))
            return protocol;
        // Drops this reference to the unsuitable protocol before the next pass opens another
        // connection.
        protocol = nullptr;
        working[ParAccelConstants::attrPreferredDriverName] = expected;
        LogMessage(TLog::Information,
            function + u": Connection to server version " + version.GetAsString() + u" using incompatible driver \"" +
                used + u"\".");
    }
    // Reached when the second pass also connected with a driver other than the expected one.
    // Callers must be ready for an empty reference as well as for an exception.
    return nullptr;
}

void ParAccelODBCProtocol::ParAccelDSBuilder(
    AttributeMap &attributes, std::vector<TString> &parts, const ::DriverLocator &locator)
{
    // The list names the attributes handled here. The native-protocol choice is among them
    // although no keyword is set from it below.
    ODBCDSBuilder builder(attributes,
        {DataConnectionAttrs::attrServer, DataConnectionAttrs::attrDatabase, DataConnectionAttrs::attrUsername,
            DataConnectionAttrs::attrPassword, DataConnectionAttrs::attrPort,
            DataConnectionAttrs::attrNativeODBCProtocol});
    builder.SetDriver(locator.LocateDriver(RequestedParAccelDriver(attributes)));
    builder.SetFromAttribute(TString(u"DB"), DataConnectionAttrs::attrDatabase);
    builder.SetFromAttribute(TString(u"HOST"), DataConnectionAttrs::attrServer);
    builder.SetFromAttribute(ODBCConnectStringConstants::KEY_PORT, DataConnectionAttrs::attrPort);
    builder.SetFromAttribute(ODBCConnectStringConstants::KEY_UID, DataConnectionAttrs::attrUsername);
    builder.SetFromAttribute(ODBCConnectStringConstants::KEY_PWD, DataConnectionAttrs::attrPassword);
    builder.Build(parts);
}

ODBCProtocol::DriverMatch ParAccelODBCProtocol::LocateDriver(const TString &requested)
{
    return ODBCProtocol::MatchDriverForBitness<ParAccelConnection>(requested);
}

DriverBitness ParAccelODBCProtocol::DetectDriverBitness(const AttributeMap &attributes)
{
    return LocateDriver(RequestedParAccelDriver(attributes)).second;
}

std::set<DataConnectionDiagnostics::DriverDetails> ParAccelODBCProtocol::EnumerateSupportedDrivers(AttributeMap)
{
    return {{VersionNumber(6, 0, 0), TString(ParAccelConstants::sDriverName), 2},
        {VersionNumber(1, 2, 0), TString(ParAccelConstants::sDriverName40), 2}};
}

void ParAccelODBCProtocol::NormalizeConnectionInfo(AttributeMap &attributes)
{
    // The connect-string parts are discarded; the call is made for what the builder does to the
    // attributes, which it takes by reference.
    std::vector<TString> parts;
    ParAccelDSBuilder(attributes, parts, DriverLocator());
}

void ParAccelODBCProtocol::InitSession()
{
    // The base session setup stands outside the try block, so its failures still reach the caller,
    // while a server that refuses the statement below keeps its session.
    ConnectorProtocol::InitSession();
    try {
        ExecuteSQLImmediate(TString(u"SET CHARS_ARE_UTF8 TO TRUE"));
    } catch (const CorvaneException &failure) {
        LogMessage(TLog::Information,
            TString(u"ParAccelODBCProtocol::InitSession : CorvaneException - ") + failure.GetConcatenatedMessages());
    }
}
