#pragma once

#include "connectors/frame/ConnectorProtocol.h"
#include "connectors/frame/DriverLocator.h"
#include "connectors/frame/DriverMatchers.h"
#include "platform/cordata/DataConnectionDiagnostics.h"

#include <set>
#include <vector>

// The VectorWise connector's ODBC protocol over the Ingres drivers: the table of supported
// drivers, the driver's connection string (with or without the virtual node's own sign-in) and
// the metadata through the test-data-set rewriter.
class VectorWiseODBCProtocol : public ConnectorProtocol
{
public:
    using DriverLocator = MatchingDriverLocator<VectorWiseODBCProtocol>;

    explicit VectorWiseODBCProtocol(const AttributeMap &attributes);

    static RefCntPtr<IProtocol> NewProtocol(const AttributeMap &attributes);
    // The eight Ingres drivers, VU before VT before II before the plain one, each before its
    // read-only twin.
    static const DriverTable &SupportedDrivers();
    // The requested driver when installed, else the table's first installed one.
    static TString MatchDriver(std::set<TString> installed, TString requested);
    // Whether the virtual node signs in (authentication "vnode" in any case): no user or password.
    static bool UsesVNodeAuthentication(const AttributeMap &attributes);
    // DRIVER (located for the expected driver), DATABASE, SERVER, SERVERTYPE, UID and PWD unless
    // the virtual node signs in, BLANKDATE, DATE1582, SELECTLOOPS, then the extras.
    static void VectorWiseDSBuilder(
        AttributeMap &attributes, std::vector<TString> &parts, const ::DriverLocator &locator);
    static void Build(AttributeMap &attributes, std::vector<TString> &parts);
    static void NormalizeConnectionInfo(AttributeMap &attributes);
    static DriverBitness DetectDriverBitness(const AttributeMap &attributes);
    static std::set<DataConnectionDiagnostics::DriverDetails> EnumerateSupportedDrivers(AttributeMap attributes);
};

// The locator a link's builder uses: no installed Ingres driver refuses the link before the driver
// manager is asked, naming the class.
template<class Locator>
class ConnectingVectorWiseLocator : public Locator
{
public:
    TString LocateDriver(const TString &requested) const override
    {
        const TString driver = Locator::LocateDriver(requested);
        DriverMatchers::RequireInstalledDriver(driver, TString(u"Ingres"), TString(u"vectorwise"));
        return driver;
    }
};
