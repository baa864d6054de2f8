#pragma once

// Two small connectors built on the frame as a connector issue builds one, over psqlodbc: one
// whose protocol the base builds (form a), with a table-form matcher behind a locator, and one
// that builds itself (form b), with a newest-version matcher, each with the test dialect. Their
// classes are registered with the platform by RegisterFrameTestConnectors.
#include "connectors/frame/ConnectorConnection.h"
#include "connectors/frame/ConnectorProtocol.h"
#include "connectors/frame/DriverLocator.h"
#include "connectors/frame/DriverMatchers.h"
#include "platform/corcore/AppOptions.h"
#include "platform/cordata/BaseDialect.h"
#include "platform/cordata/OdbcDrivers.h"
#include "tests/support/TempDir.h"

#include <map>
#include <string>

namespace FrameTest {

constexpr const char16_t *kTableClass = u"cortest-frame-table";
constexpr const char16_t *kNewestClass = u"cortest-frame-newest";
// Capabilities of the test connections, in the order set: 63 on, then off (the later wins).
constexpr int kRepeatedCapability = 63;
constexpr int kPlainCapability = 44;
// The driver names the newest-version connector looks for, registered over psqlodbc.
constexpr const char16_t *kNewestDriverPattern = u"^CorTest Frame ODBC Driver (\\S+)\\b";

// The small dialect the test connectors install (a singleton made once, through InitOnce).
class FrameTestDialect : public SQLDialect
{
public:
    // Made once, by Singleton.
    FrameTestDialect();
    static const FrameTestDialect *Singleton();
};

// Form (a): the base builds with the locator wrapper; guarded destructor.
class TableFormProtocol : public ConnectorProtocol
{
public:
    using DriverLocator = MatchingDriverLocator<TableFormProtocol>;

    explicit TableFormProtocol(const AttributeMap &attributes);

    // Table form over SupportedDrivers, "%1: Unable to locate any of the expected CorTest drivers."
    static TString MatchDriver(std::set<TString> installed, TString requested);
    static const DriverTable &SupportedDrivers();
    // DRIVER (located for the expected driver attribute, braced), the server keys, BoolsAsChar=0.
    static void TableDSBuilder(AttributeMap &attributes, std::vector<TString> &parts, const ::DriverLocator &locator);
    static void Build(AttributeMap &attributes, std::vector<TString> &parts);
    static RefCntPtr<IProtocol> Create(const AttributeMap &attributes);
};

class TableFormConnection : public ConnectorConnection
{
public:
    explicit TableFormConnection(const AttributeMap &attributes);
    TableFormConnection(const TableFormConnection &other) = default;

    static RefCntPtr<DataConnection> Create(const AttributeMap &attributes);
    static const BaseDialect *GetDialectForVersion(const VersionNumber &version);
    // The test data set: tables "cortest_*" without a schema.
    TString GetTestV1TablePrefix() const override { return TString(u"cortest_"); }

    using ConnectorConnection::UseInsertVariant;
    using ConnectorConnection::UseTestSetRewriting;

protected:
    RefCntPtr<DataConnection> CloneImpl() const override;
    TString GetConnectDisplayName() const override { return TString(u"CorTest Table"); }
    const BaseDialect *GetDialectForServer(const VersionNumber &version) const override
    {
        return GetDialectForVersion(version);
    }
    TString GetLivenessProbe() const override { return TString(u"SELECT 1"); }
    // The temporary-table probe.
    void RunConnectSteps(const ProtocolRef &protocol) override;
};

// Form (b): builds and connects itself; plain destructor.
class NewestFormProtocol : public ConnectorProtocol
{
public:
    explicit NewestFormProtocol(const AttributeMap &attributes);

    static TString MatchDriver(std::set<TString> installed, TString requested);
    // DRIVER from the newest-version matcher (already braced), the server keys.
    static void Build(AttributeMap &attributes, std::vector<TString> &parts);
    static RefCntPtr<IProtocol> Create(const AttributeMap &attributes);
};

class NewestFormConnection : public ConnectorConnection
{
public:
    explicit NewestFormConnection(const AttributeMap &attributes);
    NewestFormConnection(const NewestFormConnection &other) = default;

    static RefCntPtr<DataConnection> Create(const AttributeMap &attributes);
    static const BaseDialect *GetDialectForVersion(const VersionNumber &version);

protected:
    RefCntPtr<DataConnection> CloneImpl() const override;
    TString GetConnectDisplayName() const override { return TString(u"CorTest Newest"); }
    const BaseDialect *GetDialectForServer(const VersionNumber &version) const override
    {
        return GetDialectForVersion(version);
    }
};

// The process's log in a fresh folder, at debug severity, for one test; closed at the end.
class PlatformLog
{
public:
    PlatformLog();
    ~PlatformLog();
    PlatformLog(const PlatformLog &) = delete;
    PlatformLog &operator=(const PlatformLog &) = delete;

    std::string Text() const;
    // How many lines hold the text.
    int LinesWith(const std::string &text) const;

private:
    CorTest::TempDir m_folder;
};

// The driver listing of the test (OdbcDrivers::SetListingForTesting) for a scope.
class ScopedDriverListing
{
public:
    explicit ScopedDriverListing(const OdbcDrivers::ListingForTesting &listing);
    ~ScopedDriverListing();
    ScopedDriverListing(const ScopedDriverListing &) = delete;
    ScopedDriverListing &operator=(const ScopedDriverListing &) = delete;
};

// A builder's parts joined with ";", as the link's string reads.
TString Joined(const std::vector<TString> &parts);

// A listing of the given names only, for 64-bit drivers, as a driver list registers them.
OdbcDrivers::ListingForTesting Listing64(const std::vector<TString> &names);

// A port of the loopback address nobody listens on.
int ClosedPort();

// The application options for a scope; the earlier ones come back at its end.
class ScopedAppOptions
{
public:
    explicit ScopedAppOptions(const std::map<TString, TString> &values);
    ~ScopedAppOptions();
    ScopedAppOptions(const ScopedAppOptions &) = delete;
    ScopedAppOptions &operator=(const ScopedAppOptions &) = delete;

private:
    AppOptions::Map m_saved;
};

// Registers both classes' protocols (constructor, normaliser, bitness detector, the ODBC
// attribute matcher) with the platform; again after a test forgot them.
void RegisterFrameTestConnectors();

} // namespace FrameTest
