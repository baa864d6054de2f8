/*
 * Builds two small ODBC connectors for the frame's tests, together with helpers that set up the
 * process around them. Registration ties each class name to a protocol's factory, normaliser and
 * bitness detector; the protocol's Build turns the attributes into connect string parts, with the
 * driver found by that protocol's own matcher. Both connection classes share one dialect, made at
 * first use. The log, driver listing and application option helpers change process-wide state for
 * as long as they live, so a test keeps them in scope around the code they are meant to affect.
 */
#include "tests/connectors/frame/FrameTestConnectors.h"

#include "connectors/frame/ProviderCallbacks.h"
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/InitOnce.h"
#include "platform/corcore/LogImpl.h"
#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cormixins/ODBCDSBuilder.h"
#include "platform/corsys/CorvaneException.h"
#include "tests/support/OpenLogFile.h"

#include <boost/any.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace FrameTest {

namespace {

// Null until the dialect has been made; Singleton reads it through InitOnceLoad and fills it
// through InitOnce.
void *g_frameTestDialect = nullptr;

// The any holds a shared_ptr to const, and ExtractFrameTestDialect must cast to exactly that type:
// boost::any_cast throws on any other, even one that differs only in const.
boost::any *CreateFrameTestDialect(void *)
{
    return new boost::any(std::make_shared<const FrameTestDialect>());
}

// Hands out a bare pointer while the holder's shared_ptr keeps ownership, so the pointer is good
// only as long as the holder lives. The const_cast merely fits the void* result; Singleton gives
// the dialect out as const again.
void *ExtractFrameTestDialect(boost::any *holder)
{
    return const_cast<FrameTestDialect *>(boost::any_cast<std::shared_ptr<const FrameTestDialect>>(*holder).get());
}

const std::vector<const char16_t *> kServerAttributes{DataConnectionAttrs::attrServer, DataConnectionAttrs::attrPort,
    DataConnectionAttrs::attrDatabase, DataConnectionAttrs::attrUsername, DataConnectionAttrs::attrPassword};

} // namespace

FrameTestDialect::FrameTestDialect() : SQLDialect(TString(u"cortest-frame"), VersionNumber(1, 0, 0))
{ }

// Once the dialect exists, the first load answers alone. Otherwise InitOnce runs the two callbacks
// and the slot is read again, because the pointer comes from the slot and not from InitOnce.
const FrameTestDialect *FrameTestDialect::Singleton()
{
    if (void *dialect = InitOnceLoad(&g_frameTestDialect))
        return static_cast<const FrameTestDialect *>(dialect);
    InitOnce(&g_frameTestDialect, &CreateFrameTestDialect, nullptr, &ExtractFrameTestDialect);
    return static_cast<const FrameTestDialect *>(InitOnceLoad(&g_frameTestDialect));
}

TableFormProtocol::TableFormProtocol(const AttributeMap &attributes) : ConnectorProtocol(attributes, &Build)
{
    SetCapabilities({{234, true}, {233, true}});
    LoadVersionDetails();
    UseGuardedDestructor(u"TableFormProtocol::~TableFormProtocol");
    UseMetadataRewriting({TString(), u"TableFormProtocol::ReadMetadataImpl"});
    LogConnection();
}

// A function-local static is initialised once even under concurrent first calls, and the returned
// reference stays valid between calls.
const DriverTable &TableFormProtocol::SupportedDrivers()
{
    static const DriverTable table{{VersionNumber(9, 0, 0), TString(u"PostgreSQL Unicode"), 2}};
    return table;
}

// A requested name that is installed wins; otherwise the only fallback is "PostgreSQL Unicode".
// With neither installed the result is empty and one line is logged, starting with
// "TableFormProtocol::MatchDriver".
TString TableFormProtocol::MatchDriver(std::set<TString> installed, TString requested)
{
    return DriverMatchers::MatchFromTable(installed, requested, SupportedDrivers(),
        TString(u"TableFormProtocol::MatchDriver"),
        TString(u"%1: Unable to locate any of the expected CorTest drivers."));
}

void TableFormProtocol::TableDSBuilder(
    AttributeMap &attributes, std::vector<TString> &parts, const ::DriverLocator &locator)
{
    // A copy, because this builder also reads the expected driver version, which the shared list
    // leaves out.
    std::vector<const char16_t *> keys = kServerAttributes;
    keys.push_back(DataConnectionAttrs::attrExpectedDriverVersion);
    ODBCDSBuilder builder(attributes, keys);
    // The table matcher yields a bare name, so the braces are added here;
    // NewestFormProtocol::Build must not do the same.
    builder.SetDriver(
        BraceDriverName(locator.LocateDriver(builder.Attribute(DataConnectionAttrs::attrExpectedDriverVersion))));
    builder.SetFromAttributes(StandardServerKeys());
    builder.Set(TString(u"BoolsAsChar"), TString(u"0"));
    builder.Build(parts);
}

void TableFormProtocol::Build(AttributeMap &attributes, std::vector<TString> &parts)
{
    // DriverLocator here is the class's own alias for the matching locator, which reaches
    // MatchDriver; TableDSBuilder receives it as the global ::DriverLocator.
    BuildWithStackLocator<DriverLocator, &TableDSBuilder>(attributes, parts);
}

RefCntPtr<IProtocol> TableFormProtocol::Create(const AttributeMap &attributes)
{
    return new TableFormProtocol(attributes);
}

// The entries take effect in sequence, so capability 63 ends off and 44 on. Reordering the list
// would change the outcome.
TableFormConnection::TableFormConnection(const AttributeMap &attributes)
    : ConnectorConnection(attributes, FrameTestDialect::Singleton(), kTableClass,
          {{kRepeatedCapability, true}, {kPlainCapability, true}, {kRepeatedCapability, false}})
{ }

RefCntPtr<DataConnection> TableFormConnection::Create(const AttributeMap &attributes)
{
    return new TableFormConnection(attributes);
}

// Goes through the defaulted copy constructor, so the clone takes its state from this object
// instead of being set up again from attributes.
RefCntPtr<DataConnection> TableFormConnection::CloneImpl() const
{
    return new TableFormConnection(*this);
}

const BaseDialect *TableFormConnection::GetDialectForVersion(const VersionNumber &)
{
    return FrameTestDialect::Singleton();
}

void TableFormConnection::RunConnectSteps(const ProtocolRef &)
{
    CheckCreateTempTableCapability();
}

// Unlike the table form, nothing is handed to the base constructor: Build is passed to
// ConnectSelfBuilt in the body, and the connection is logged only after that call.
NewestFormProtocol::NewestFormProtocol(const AttributeMap &attributes)
{
    UsePlainDestructor();
    ConnectSelfBuilt(attributes, &Build, {{234, true}});
    LogConnection();
}

TString NewestFormProtocol::MatchDriver(std::set<TString> installed, TString)
{
    return DriverMatchers::MatchNewestVersion(installed, TString(kNewestDriverPattern));
}

void NewestFormProtocol::Build(AttributeMap &attributes, std::vector<TString> &parts)
{
    ODBCDSBuilder builder(attributes, kServerAttributes);
    // The request is empty because this matcher ignores it. The name comes back already braced,
    // such as "{CorTest Frame ODBC Driver 3.1}", and is set as it is.
    builder.SetDriver(ODBCProtocol::MatchDriverForBitness<NewestFormProtocol>(TString()).first);
    builder.SetFromAttributes(StandardServerKeys());
    builder.Build(parts);
}

RefCntPtr<IProtocol> NewestFormProtocol::Create(const AttributeMap &attributes)
{
    return new NewestFormProtocol(attributes);
}

NewestFormConnection::NewestFormConnection(const AttributeMap &attributes)
    : ConnectorConnection(attributes, FrameTestDialect::Singleton(), kNewestClass, {{kPlainCapability, true}})
{ }

RefCntPtr<DataConnection> NewestFormConnection::Create(const AttributeMap &attributes)
{
    return new NewestFormConnection(attributes);
}

RefCntPtr<DataConnection> NewestFormConnection::CloneImpl() const
{
    return new NewestFormConnection(*this);
}

const BaseDialect *NewestFormConnection::GetDialectForVersion(const VersionNumber &)
{
    return FrameTestDialect::Singleton();
}

// Closes whatever log was open before, so that later lines go to this object's folder.
PlatformLog::PlatformLog()
{
    LogImpl::Get().Close();
    LogImpl::Get().Open(TPath(m_folder / "platform.log"));
    LogImpl::Get().SetMinimalAcceptedSeverity(u"debug");
}

// Members are destroyed after this body, so the log is closed while its folder still exists.
PlatformLog::~PlatformLog()
{
    LogImpl::Get().Close();
}

std::string PlatformLog::Text() const
{
    return CorTest::ReadOpenLogFile(m_folder / "platform.log");
}

// Counts lines, not occurrences: for the log "x x\ny\nx" and the text "x" the answer is 2. An
// empty log gives 0.
int PlatformLog::LinesWith(const std::string &text) const
{
    const std::string all = Text();
    int lines = 0;
    std::size_t start = 0;
    while (start < all.size()) {
        const std::size_t end = all.find('\n', start);
        if (all.substr(start, end - start).find(text) != std::string::npos)
            ++lines;
        // A last line without a newline has been counted by now; going on would wrap npos + 1 to 0
        // and start over.
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

ScopedDriverListing::ScopedDriverListing(const OdbcDrivers::ListingForTesting &listing)
{
    OdbcDrivers::SetListingForTesting(listing);
}

// Clears the listing instead of bringing back an earlier one, so an inner scope would also end the
// outer one's listing.
ScopedDriverListing::~ScopedDriverListing()
{
    OdbcDrivers::SetListingForTesting(std::nullopt);
}

// The separator depends on the text so far, not on the position: {"a", "", "b"} gives "a;;b", but
// a leading empty part leaves no ";".
TString Joined(const std::vector<TString> &parts)
{
    TString joined;
    for (const TString &part : parts)
        joined += (joined.empty() ? TString() : TString(u";")) + part;
    return joined;
}

OdbcDrivers::ListingForTesting Listing64(const std::vector<TString> &names)
{
    OdbcDrivers::ListingForTesting listing;
    listing.otherBitnessRuns = false;
    listing.bitness64.source = OdbcDrivers::ListingForTesting::Source::Given;
    for (const TString &name : names) {
        OdbcDriverInfo driver;
        driver.name = name;
        driver.attributes = {{TString(u"Driver"), TString(u"/nonexistent/") + name}};
        listing.bitness64.drivers.push_back(driver);
    }
    return listing;
}

// Binding to port 0, left by the zeroed address, makes the system pick a free port, which
// getsockname then reads back. The socket never listens and is closed before the return, so a
// connect to that port finds no listener of this function.
int ClosedPort()
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = ::bind(socket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::getsockname(socket, reinterpret_cast<sockaddr *>(&address), &length) == 0;
    ::close(socket);
    // Also covers a failed socket call, since bind then fails on the descriptor -1.
    COR_CHECK(bound);
    return ntohs(address.sin_port);
}

// The current options are saved before the body replaces them. The new map starts fresh, so
// options set earlier are not carried into the scope.
ScopedAppOptions::ScopedAppOptions(const std::map<TString, TString> &values)
    : m_saved(AppConfig::GetInstance().GetAppOptions())
{
    AppOptions::Map options;
    for (const auto &[name, value] : values)
        options.SetOptionValue(name, value);
    AppConfig::GetInstance().SetAppOptions(options);
}

ScopedAppOptions::~ScopedAppOptions()
{
    AppConfig::GetInstance().SetAppOptions(m_saved);
}

// Each normaliser is given the same Build its protocol connects with, so a change to a Build
// affects both paths.
void RegisterFrameTestConnectors()
{
    Protocol::RegisterProtocol(kTableClass, &TableFormProtocol::Create,
        &ProviderCallbacks::NormalizeConnectionInfo<&TableFormProtocol::Build>,
        &ProviderCallbacks::DetectDriverBitness<TableFormProtocol>, &SQLODBCProtocol::MatchesConnectionAttr);
    Protocol::RegisterProtocol(kNewestClass, &NewestFormProtocol::Create,
        &ProviderCallbacks::NormalizeConnectionInfo<&NewestFormProtocol::Build>,
        &ProviderCallbacks::DetectDriverBitness<NewestFormProtocol>, &SQLODBCProtocol::MatchesConnectionAttr);
}

} // namespace FrameTest
