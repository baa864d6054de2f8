/*
 * Opens MySQL connections over ODBC, picks the SQL dialect from the server and driver versions,
 * and moves on to another driver when a server refuses one as incompatible. NewProtocol runs the
 * attempts: a refusal records the driver's version under the server's name, the next construction
 * reaches LocateUsableDriver through MySQLDSBuilder and excludes the recorded versions, and a
 * success erases the server's record. That record is one map for the whole process, touched only
 * under one global lock that each accessor takes for itself. The MySQLFamily functions choose
 * drivers without consulting it.
 */
#include "connectors/mysql/MySQLConnectors.h"

#include "platform/corcore/CorvaneCS.h"
#include "platform/corcore/LogImpl.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"

#include <atomic>
#include <unordered_map>

namespace {

CorvaneCS &IncompatibleDriversLock()
{
    static CorvaneCS *const lock = CorvaneCS::MakeGlobal();
    return *lock;
}

// Callers must hold IncompatibleDriversLock for as long as they use the reference, since an
// insertion by another thread can rehash the map.
std::unordered_map<TString, std::vector<VersionNumber>> &IncompatibleDriversMap()
{
    static std::unordered_map<TString, std::vector<VersionNumber>> map;
    return map;
}

// Atomic because a test may set it while connections are being made; NewProtocol reads it once, so
// its loop and its messages agree on one number.
std::atomic<int> sAttemptBudget{MySQLConstants::sProtocolInitAttempts};

const VersionNumber kDriver351(3, 51, 0);

// An empty function means that NewProtocol constructs a real MySQLODBCProtocol.
MySQLODBCProtocol::Constructor &TestConstructor()
{
    static MySQLODBCProtocol::Constructor constructor;
    return constructor;
}

std::set<DataConnectionDiagnostics::DriverDetails> DriverSet(
    std::initializer_list<std::pair<const char16_t *, VersionNumber>> drivers)
{
    std::set<DataConnectionDiagnostics::DriverDetails> details;
    for (const auto &driver : drivers)
        details.insert({driver.second, TString(driver.first), 2});
    return details;
}

} // namespace

MySQLConnection::MySQLConnection(const AttributeMap &attributes)
    : MySQLBaseConnection(attributes, MySQLConstants::valueClassAttr)
{ }

RefCntPtr<DataConnection> MySQLConnection::CloneImpl() const
{
    return new MySQLConnection(*this);
}

const BaseDialect *MySQLConnection::GetDialectForVersion(const VersionNumber &version)
{
    // The comparison is strict: a server at exactly sVersion41 still gets MySQL4Dialect.
    if (version > MySQLConstants::sVersion41)
        return MySQL41Dialect::Singleton();
    return MySQL4Dialect::Singleton();
}

const BaseDialect *MySQLConnection::GetFullDialect(
    const AttributeMap &, const VersionNumber &version, const VersionNumber *driverVersion)
{
    // A null driverVersion means the driver is not known, and the server's version alone decides.
    // A new driver on an old server also falls through, so it can still end with MySQL4Dialect.
    if (driverVersion && *driverVersion >= MySQLConstants::sDriverVersionFamily_5_1 &&
        version > MySQLConstants::sVersion41)
        return MySQL41UnicodeDriverDialect::Singleton();
    return GetDialectForVersion(version);
}

const BaseDialect *MySQLConnection::GetDialectForServer(const VersionNumber &) const
{
    if (GetDriverVersion() >= MySQLConstants::sDriverVersionFamily_5_1)
        return MySQL41UnicodeDriverDialect::Singleton();
    return MySQL41Dialect::Singleton();
}

MySQLODBCProtocol::MySQLODBCProtocol(const AttributeMap &attributes)
    : MySQLBaseODBCProtocol(attributes, [](AttributeMap &working, std::vector<TString> &parts, TPath *certificate) {
        // Passing LocateUsableDriver here is what makes a retry differ from the attempt before it:
        // each construction reads the server's recorded versions afresh.
        MySQLDSBuilder(working, parts, certificate, &MySQLODBCProtocol::LocateUsableDriver);
    })
{ }

// With a budget of 3 and two incompatible drivers, attempts 0 and 1 see 3 and 2 remaining and each
// record a version; attempt 2 sees 1 remaining, so a failure there is rethrown to the caller
// unchanged.
RefCntPtr<IProtocol> MySQLODBCProtocol::NewProtocol(const AttributeMap &attributes)
{
    const AttributeMap working = attributes;
    // This is the key of the incompatible-driver record and must come from the same attribute that
    // LocateUsableDriver looks up, or the exclusions would not be found.
    const TString server = LookupString(working, DataConnectionAttrs::attrServer);
    const bool driverNamed = !LookupString(working, DataConnectionAttrs::attrExpectedDriverVersion).empty();
    const int budget = sAttemptBudget.load();
    const TString routine(u"MySQLODBCProtocol::NewProtocol");
    for (int attempt = 0; attempt < budget; ++attempt) {
        const int remaining = budget - attempt;
        if (attempt > 0)
            LogMessage(TLog::Warning,
                routine + u": Connection attempt failed, " + TString::number(remaining) + u" retries remaining");
        try {
            RefCntPtr<IProtocol> protocol =
                TestConstructor() ? TestConstructor()(working) : RefCntPtr<IProtocol>(new MySQLODBCProtocol(working));
            // Success drops the server's whole record, so the next connection to it considers
            // every driver again.
            RemoveFromIncompatibleDriversMap(server);
            return protocol;
        } catch (const DataSourceException &failure) {
            // A named driver is the one the user wants: another driver's version is no answer.
            if (driverNamed || failure.GetType() != DataSourceExceptionTypes::kConnectFailure || remaining < 2 ||
                !MySQLBaseConnection::IsIncompatibleDriverError(failure.GetConcatenatedMessages()))
                throw;
            VersionNumber version;
            // Repeats the choice of the failed attempt to learn which driver was refused. It must
            // run before the version is added below; afterwards the same call would skip that
            // driver and name the next one.
            const TString driver = LocateDriver(version, GetIncompatibleDrivers(server), working).first;
            LogMessage(TLog::Warning,
                routine + u": Trying to connect again by excluding driver [" + version.GetAsString() + u"] - " +
                    driver);
            AddToIncompatibleDriversMap(server, version);
        }
    }
    // A positive budget never gets here, because its last attempt either returns or rethrows. Only
    // a budget of 0 skips the loop.
    LogMessage(TLog::Warning,
        routine + u": Exhausted " + TString::number(budget) + u" attempts in trying to establish a connection to " +
            server + u". Giving up.");
    // No attempt at all is a refusal of the configuration, not a failed link.
    throw DataSourceException(routine + u": Exhausted " + TString::number(budget) +
            u" attempts in trying to establish a connection to " + server + u".",
        2);
}

void MySQLODBCProtocol::SetAttemptBudgetForTesting(int attempts)
{
    // Zero is kept as given and makes NewProtocol throw without trying.
    sAttemptBudget.store(attempts < 0 ? MySQLConstants::sProtocolInitAttempts : attempts);
}

void MySQLODBCProtocol::SetConstructorForTesting(Constructor constructor)
{
    TestConstructor() = std::move(constructor);
}

void MySQLODBCProtocol::AddToIncompatibleDriversMap(const TString &server, const VersionNumber &version)
{
    AutoSynchronize lock(
        IncompatibleDriversLock(), 2, "MySQLODBCProtocol::AddToIncompatibleDriversMap", __FILE__, __LINE__);
    // The first refusal creates the server's entry. Versions are appended without a check for
    // duplicates.
    IncompatibleDriversMap()[server].push_back(version);
}

std::vector<VersionNumber> MySQLODBCProtocol::GetIncompatibleDrivers(const TString &server)
{
    // The result is a copy made under the lock, so callers can search for drivers with it after
    // the lock is released.
    AutoSynchronize lock(IncompatibleDriversLock(), 2, "MySQLODBCProtocol::GetIncompatibleDrivers", __FILE__, __LINE__);
    const auto found = IncompatibleDriversMap().find(server);
    return found == IncompatibleDriversMap().end() ? std::vector<VersionNumber>() : found->second;
}

void MySQLODBCProtocol::RemoveFromIncompatibleDriversMap(const TString &server)
{
    AutoSynchronize lock(
        IncompatibleDriversLock(), 2, "MySQLODBCProtocol::RemoveFromIncompatibleDriversMap", __FILE__, __LINE__);
    // Erasing a server without an entry does nothing, which is the usual case after a first
    // attempt succeeds.
    IncompatibleDriversMap().erase(server);
}

ODBCProtocol::DriverMatch MySQLODBCProtocol::LocateDriver(
    VersionNumber &version, const std::vector<VersionNumber> &excluded, const AttributeMap &attributes)
{
    return MySQLBaseConnection::LocateDriver(version, excluded, attributes);
}

ODBCProtocol::DriverMatch MySQLODBCProtocol::LocateUsableDriver(VersionNumber &version, const AttributeMap &attributes)
{
    return LocateDriver(
        version, GetIncompatibleDrivers(LookupString(attributes, DataConnectionAttrs::attrServer)), attributes);
}

DriverBitness MySQLODBCProtocol::DetectDriverBitness(const AttributeMap &attributes)
{
    // The search needs somewhere to write the version, but only the bitness, the second half of
    // the match, is returned.
    VersionNumber version;
    return LocateUsableDriver(version, attributes).second;
}

std::set<DataConnectionDiagnostics::DriverDetails> MySQLODBCProtocol::EnumerateSupportedDrivers(AttributeMap)
{
    return DriverSet({{u"MySQL ODBC 3.51 Driver", VersionNumber(3, 51, 0)},
        {u"MySQL ODBC 5.1 Driver", VersionNumber(5, 1, 0)}, {u"MySQL ODBC 5.2w Driver", VersionNumber(5, 2, 0)},
        {u"MySQL ODBC 5.3 Unicode Driver", VersionNumber(5, 3, 0)}});
}

void MySQLODBCProtocol::NormalizeConnectionInfo(AttributeMap &attributes)
{
    // The builder is run for its effect on the caller's attributes; the parts are dropped and no
    // certificate path is asked for.
    std::vector<TString> parts;
    MySQLDSBuilder(attributes, parts, nullptr, &MySQLODBCProtocol::LocateUsableDriver);
}

void MySQLODBCProtocol::CreateDatabase(const AttributeMap &attributes)
{
    MySQLBaseODBCProtocol::CreateDatabase(attributes);
}

void MySQLODBCProtocol::DropDatabase(const AttributeMap &attributes)
{
    MySQLBaseODBCProtocol::DropDatabase(attributes);
}

namespace MySQLFamily {

ODBCProtocol::DriverMatch LocateAnyDriver(VersionNumber &version, const AttributeMap &attributes)
{
    // The empty exclusion list means that refusals recorded by MySQLODBCProtocol have no influence
    // here.
    return MySQLBaseConnection::LocateDriver(version, {}, attributes);
}

ODBCProtocol::DriverMatch LocateDriverAfter351(VersionNumber &version, const AttributeMap &attributes)
{
    return MySQLBaseConnection::LocateDriver(version, {kDriver351}, attributes);
}

std::set<DataConnectionDiagnostics::DriverDetails> EnumerateSupportedDrivers(AttributeMap)
{
    return DriverSet(
        {{u"MySQL ODBC 5.1 Driver", VersionNumber(5, 1, 0)}, {u"MySQL ODBC 5.2w Driver", VersionNumber(5, 2, 0)},
            {u"MySQL ODBC 5.3 Unicode Driver", VersionNumber(5, 3, 0)}});
}

} // namespace MySQLFamily
