/*
 * Connects to Greenplum over ODBC and works out which driver family, psqlodbc or DataDirect, the
 * machine offers. The connection leans on shared PostgreSQL helpers for variables, temporary
 * tables and the locale. MatchDriver scores the installed names, and its choice reaches the code
 * by two paths. The connection-string builder asks a locator for each string, while the protocol's
 * constructor and the bitness detector read a record that is detected once and kept for the
 * process. Both paths classify names with the same expression, so a change to it moves them
 * together.
 */
#include "connectors/greenplum/GreenplumConnection.h"

#include "connectors/frame/ProviderCallbacks.h"
#include "connectors/greenplum/GreenplumDialect.h"
#include "connectors/postgresql/PostgreSQLShared.h"
#include "platform/corcore/InitOnce.h"
#include "platform/corcore/LogImpl.h"
#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cormixins/ODBCDSBuilder.h"
#include "platform/cormixins/SQLODBCProtocol.h"

#include <boost/any.hpp>

#include <regex>

namespace {

constexpr int kDataDirectDriver = 221;

using DriverInformation = GreenplumDriverResolver::DriverInformation;

// Compiled on the first call; the initialisation of a local static is thread-safe. The expression
// has to hold exactly one captured group, the version, because GetVersionFromDriverName rejects a
// match of another size.
const std::regex &DataDirectPattern()
{
    static const std::regex pattern(
        TString(GreenplumConstants::sDriverNameDataDirectFamilyRegex).toUtf8(), std::regex::icase);
    return pattern;
}

// The name alone: the detection that fills the default record, and the builder, ask of names they
// found, and an empty one (no driver) is no DataDirect driver.
bool NamesDataDirectDriver(const TString &name)
{
    return !name.empty() && std::regex_search(name.toUtf8(), DataDirectPattern());
}

bool NamesUnicodeDriver(const TString &name)
{
    return name == PostgreSQLConstants::sDriverNameUnicode || name == PostgreSQLConstants::sDriverNameUnicode64;
}

// Uses two records because DetectDriver writes its argument even when it returns false. On failure
// the untouched default goes into the holder: no version, empty name, not DataDirect, 64-bit.
boost::any *CreateDefaultDriverInformation(void *)
{
    DriverInformation record;
    DriverInformation detected;
    if (GreenplumDriverResolver::DetectDriver(detected, GreenplumDriverResolver::DriverFinder()))
        record = detected;
    return new boost::any(std::make_shared<const DriverInformation>(record));
}

// The pointer outlives the temporary shared_ptr that any_cast copies out, since the holder keeps
// its own reference; it is good as long as the holder is.
void *ExtractDefaultDriverInformation(boost::any *holder)
{
    return const_cast<DriverInformation *>(boost::any_cast<std::shared_ptr<const DriverInformation>>(*holder).get());
}

} // namespace

GreenplumConnection::GreenplumConnection(const AttributeMap &attributes)
    : ConnectorConnection(attributes, GreenplumDialect::Singleton(), GreenplumConstants::valueClassAttr,
          {{11, true}, {26, true}, {27, true}, {14, true}, {60, false}, {28, true}, {34, true}, {45, false}, {52, true},
              {53, true}, {63, true}, {66, true}, {67, true}, {73, true}, {77, false}, {78, true}, {79, false}})
{ }

RefCntPtr<DataConnection> GreenplumConnection::CloneImpl() const
{
    return new GreenplumConnection(*this);
}

const BaseDialect *GreenplumConnection::GetDialectForVersion(const VersionNumber &)
{
    return GreenplumDialect::Singleton();
}

AttributeMap GreenplumConnection::ExtractUnknownKeychainAttributes(AttributeMap &attributes)
{
    return ProviderCallbacks::ExtractUnknownKeychainAttributes(
        attributes, {DataConnectionAttrs::attrExpectedDriverVersion, DataConnectionAttrs::attrNativeODBCProtocol});
}

ProtocolRef GreenplumConnection::ConnectImpl(bool reconnect)
{
    CloseStaleConnection(TString(u"SELECT 1"));
    return ConnectorConnection::ConnectImpl(reconnect);
}

void GreenplumConnection::Disconnect()
{
    // Copied before the base class disconnects, so the pool is asked with the attributes as they
    // stood before that call.
    const AttributeMap attributes = GetConnectionInfo();
    ConnectorConnection::Disconnect();
    // A refresh on a worker thread has no session, so no pool to close.
    if (const RefCntPtr<ProtocolPool> pool = ProtocolPool::GetIfAny())
        pool->CloseProtocol(attributes);
}

void GreenplumConnection::GetAllowableProtocolCustomizations(std::set<TString> &names) const
{
    names = SQLODBCProtocol::ListAllowableCustomizations();
}

VersionNumber GreenplumConnection::GetServerVersion() const
{
    return VersionNumber(GetServerVersionString(), u'.', u' ', 0);
}

void GreenplumConnection::SetAllowableCustomizations()
{
    ConnectorConnection::SetAllowableCustomizations();
    AddCustomizableCapability(14);
    AddCustomizableCapability(26);
    AddAllowableCustomizationName(TString(ODBCConstants::attrODBCConnectStringExtras));
}

void GreenplumConnection::RunConnectSteps(const ProtocolRef &)
{
    PostgreSQLShared::ProbeTemporaryTables(*this);
}

DataValue GreenplumConnection::GetServerVariableImpl(const TString &name, DataType type) const
{
    return PostgreSQLShared::ReadServerVariable(*this, PostgreSQLShared::ShowStatement(name), name, type);
}

void GreenplumConnection::LoadDefaultCollation(const ProtocolRef &, Collation &collation)
{
    collation = GreenplumDialect::Singleton()->GetCollationForLocale(
        PostgreSQLShared::DetectServerLocale(*this, u"GreenplumConnection"));
}

ODBCProtocol::DriverMatch GreenplumDriverResolver::DriverFinder::FindDriver(bool withFallback) const
{
    return withFallback ? ODBCProtocol::MatchDriverForBitness<GreenplumDriverResolver>(TString())
                        : ODBCProtocol::MatchDriverWithoutFallback<GreenplumDriverResolver>(TString());
}

bool GreenplumDriverResolver::DriverFinder::GetDriverVersion(
    const TString &name, VersionNumber &version, VersionNumber defaultVersion, DriverBitness bitness) const
{
    return ODBCProtocol::GetDriverVersion(name, version, defaultVersion, bitness);
}

// Keeps the best name so far in one pass over the sorted set. With a psqlodbc driver and
// DataDirect drivers named for 6.1 and 7.1, the scores are 1.0.0, 6.1 and 7.1, and the last wins
// whatever the order. No match leaves the name empty.
TString GreenplumDriverResolver::MatchDriver(std::set<TString> installed, TString)
{
    TString best;
    VersionNumber bestVersion;
    for (const TString &name : installed) {
        VersionNumber score;
        // psqlodbc names share a fixed score. A DataDirect name without a readable version gets
        // 2.0.0, enough to beat them but not a DataDirect driver with a higher named version.
        if (name.Find(GreenplumConstants::sDriverNamePostgresFamily) == 0)
            score = VersionNumber(1, 0, 0);
        else if (IsDataDirectDriver(name))
            score = GetVersionFromDriverName(name, VersionNumber(2, 0, 0));
        else
            continue;
        // On an equal score the Unicode driver wins: the ANSI one garbles names outside ASCII.
        if (score > bestVersion || (score == bestVersion && NamesUnicodeDriver(name) && !NamesUnicodeDriver(best))) {
            best = name;
            bestVersion = score;
        }
    }
    return best;
}

bool GreenplumDriverResolver::IsDataDirectDriver(const TString &name)
{
    // An empty name asks about the default record, and the first such question runs the detection.
    // The detection must therefore not ask with an empty name: it would wait on the record it is
    // still building.
    return name.empty() ? GetDefaultDriverInformation().dataDirect : NamesDataDirectDriver(name);
}

VersionNumber GreenplumDriverResolver::GetVersionFromDriverName(const TString &name, const VersionNumber &fallback)
{
    const std::string text = name.toUtf8();
    std::smatch match;
    // The size counts the whole match plus each group of the expression, so 2 means exactly one
    // group. A group that took no part in the match still counts and reads as empty, which the
    // test below turns into the fallback.
    if (!std::regex_search(text, match, DataDirectPattern()) || match.size() != 2)
        return fallback;
    // A group that does not begin with a number names no version.
    const std::string group = match[1].str();
    if (group.empty() || group[0] < '0' || group[0] > '9')
        return fallback;
    return VersionNumber(TString::fromUtf8(group), u'.', u'-', 0);
}

GreenplumDriverResolver::DriverInformation GreenplumDriverResolver::GetDefaultDriverInformation()
{
    // Once per process; a caller arriving during the detection waits for the finished record.
    static void *slot = nullptr;
    if (void *record = InitOnceLoad(&slot))
        return *static_cast<const DriverInformation *>(record);
    InitOnce(&slot, &CreateDefaultDriverInformation, nullptr, &ExtractDefaultDriverInformation);
    return *static_cast<const DriverInformation *>(InitOnceLoad(&slot));
}

// Writes the record in any case; the result only tells whether to use it. Where 32-bit drivers can
// run too, a 64-bit psqlodbc beside a 32-bit DataDirect driver ends with the DataDirect one.
bool GreenplumDriverResolver::DetectDriver(DriverInformation &record, const DriverFinder &finder)
{
    // The bitness the full search found the driver in, and its version read in that bitness.
    const ODBCProtocol::DriverMatch found = finder.FindDriver(true);
    VersionNumber version;
    finder.GetDriverVersion(found.first, version, VersionNumber(), found.second);
    record = {version, found.first, NamesDataDirectDriver(found.first), found.second};

    // Only a DataDirect driver found by the second search replaces the record; a 32-bit psqlodbc
    // driver leaves the first result as it is.
    if (Protocol::CanRunOtherBitnessDrivers() && !record.dataDirect) {
        const TString other = finder.FindDriver(false).first;
        if (NamesDataDirectDriver(other)) {
            // The version may stay unread here and the answer is still true, so true does not
            // prove that the record has a version.
            finder.GetDriverVersion(other, version, VersionNumber(), DriverBitness32);
            record = {version, other, true, DriverBitness32};
            return true;
        }
    }
    return record.version > VersionNumber();
}

GreenplumODBCProtocol::GreenplumODBCProtocol(const AttributeMap &attributes)
    : ConnectorProtocol(attributes, &BuildWithStackLocator<DriverLocator, &GreenplumDSBuilder>)
{
    UsePlainDestructor();
    // Asks the process-wide record, not the driver the builder locates; the two can differ when
    // drivers are installed or removed while the process runs.
    if (GreenplumDriverResolver::IsDataDirectDriver(TString()))
        SetCapabilities({{kDataDirectDriver, true}});
    SetCapabilities({{212, true}, {264, true}, {267, true}});
    LogConnection();
}

RefCntPtr<IProtocol> GreenplumODBCProtocol::NewProtocol(const AttributeMap &attributes)
{
    return new GreenplumODBCProtocol(attributes);
}

void GreenplumODBCProtocol::GreenplumDSBuilder(
    AttributeMap &attributes, std::vector<TString> &parts, const ::DriverLocator &locator)
{
    ODBCDSBuilder builder(attributes,
        {DataConnectionAttrs::attrServer, DataConnectionAttrs::attrDatabase, DataConnectionAttrs::attrUsername,
            DataConnectionAttrs::attrPassword, DataConnectionAttrs::attrPort,
            DataConnectionAttrs::attrNativeODBCProtocol});
    // Kept without braces for the family test below. With no driver installed the name is empty
    // and the psqlodbc branch is taken.
    const TString driver = locator.LocateDriver(TString());
    builder.SetDriver(BraceDriverName(driver));
    // Has to come before the port is set below: the string takes it from the attribute, so a later
    // default would miss the string.
    if (builder.Attribute(DataConnectionAttrs::attrPort).empty())
        attributes[DataConnectionAttrs::attrPort] = GreenplumConstants::valueDefaultPort;

    if (NamesDataDirectDriver(driver)) {
        builder.SetFromAttribute(ODBCConnectStringConstants::KEY_DATABASE, DataConnectionAttrs::attrDatabase);
        builder.SetFromAttribute(TString(u"HostName"), DataConnectionAttrs::attrServer);
        builder.SetFromAttribute(TString(u"PortNumber"), DataConnectionAttrs::attrPort);
        builder.SetFromAttribute(ODBCConnectStringConstants::KEY_UID, DataConnectionAttrs::attrUsername);
        builder.SetFromAttribute(ODBCConnectStringConstants::KEY_PWD, DataConnectionAttrs::attrPassword);
        builder.Set(TString(u"ExtendedColumnMetaData"), TString(u"1"));
    } else {
        builder.SetFromAttribute(ODBCConnectStringConstants::KEY_DATABASE, DataConnectionAttrs::attrDatabase);
        builder.SetFromAttribute(ODBCConnectStringConstants::KEY_SERVER, DataConnectionAttrs::attrServer);
        builder.SetFromAttribute(ODBCConnectStringConstants::KEY_PORT, DataConnectionAttrs::attrPort);
        builder.SetFromAttribute(ODBCConnectStringConstants::KEY_UID, DataConnectionAttrs::attrUsername);
        builder.SetFromAttribute(ODBCConnectStringConstants::KEY_PWD, DataConnectionAttrs::attrPassword);
        builder.Set(TString(u"BOOLSASCHAR"), TString(u"0"));
        builder.Set(TString(u"LFCONVERSION"), TString(u"0"));
        // This and the next key make psqlodbc read through a cursor in blocks of 10000 rows
        // instead of holding the whole result in memory.
        builder.Set(TString(u"UseDeclareFetch"), TString(u"1"));
        builder.Set(TString(u"Fetch"), TString(u"10000"));
        // The digit after the dash is psqlodbc's rollback level on an error: 1 rolls back the
        // whole transaction.
        builder.Set(TString(u"Protocol"), TString(u"7.4-1"));
    }
    builder.Build(parts);
}

void GreenplumODBCProtocol::NormalizeConnectionInfo(AttributeMap &attributes)
{
    std::vector<TString> parts;
    GreenplumDSBuilder(attributes, parts, DriverLocator());
}

DriverBitness GreenplumODBCProtocol::DetectDriverBitness(const AttributeMap &)
{
    // The same record that sets capability 221; when no driver was detected, this is the 64-bit
    // default.
    return GreenplumDriverResolver::GetDefaultDriverInformation().bitness;
}

std::set<DataConnectionDiagnostics::DriverDetails> GreenplumODBCProtocol::EnumerateSupportedDrivers(AttributeMap)
{
    // Built on the first call and copied into a new set at each, so a caller may change what it
    // gets.
    static const std::vector<DataConnectionDiagnostics::DriverDetails> kDrivers{
        {VersionNumber(8, 3, 0), TString(GreenplumConstants::sDriverNamePostgresFamily), 2},
        {VersionNumber(6, 1, 0), TString(GreenplumConstants::sDriverNameDataDirectFamily_v61), 2},
        {VersionNumber(7, 1, 0), TString(GreenplumConstants::sDriverNameDataDirectFamily_v71), 2}};
    return std::set<DataConnectionDiagnostics::DriverDetails>(kDrivers.begin(), kDrivers.end());
}
