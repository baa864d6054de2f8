#pragma once

#include "connectors/frame/ConnectorConnection.h"
#include "connectors/frame/ConnectorProtocol.h"
#include "connectors/frame/DriverLocator.h"
#include "platform/cordata/DataConnectionDiagnostics.h"

#include <utility>

// The Greenplum connector: one dialect for every server, server variables and the collation the
// PostgreSQL way, and a protocol over either a psqlodbc or a DataDirect driver, whose connection
// strings differ.
class GreenplumConnection : public ConnectorConnection
{
public:
    explicit GreenplumConnection(const AttributeMap &attributes);
    GreenplumConnection(const GreenplumConnection &other) = default;

    static const BaseDialect *GetDialectForVersion(const VersionNumber &version);
    // The expected driver version and the native-protocol choice never reach the keychain.
    static AttributeMap ExtractUnknownKeychainAttributes(AttributeMap &attributes);

    // Closes the pooled protocol too, so that the next connect opens a new one.
    void Disconnect() override;
    void GetAllowableProtocolCustomizations(std::set<TString> &names) const override;
    // The server's version text read with '.' and ' '.
    VersionNumber GetServerVersion() const override;
    // Also the temporary-table and connection-string-extras customisations.
    void SetAllowableCustomizations() override;
    TString GetTestV1TablePrefix() const override { return TString(u"public"); }

protected:
    // "SELECT 1" drops a stale protocol first; its failures are not connect failures.
    ProtocolRef ConnectImpl(bool reconnect) override;
    RefCntPtr<DataConnection> CloneImpl() const override;
    TString GetConnectDisplayName() const override { return TString(u"Greenplum"); }
    const BaseDialect *GetDialectForServer(const VersionNumber &version) const override
    {
        return GetDialectForVersion(version);
    }
    void RunConnectSteps(const ProtocolRef &protocol) override;
    DataValue GetServerVariableImpl(const TString &name, DataType type) const override;
    void LoadDefaultCollation(const ProtocolRef &protocol, Collation &collation) override;
};

// Which Greenplum driver the machine offers. The builder matches anew at every connection string;
// the default record, computed once per process, tells the protocol's capability 221 and the
// bitness detector.
class GreenplumDriverResolver
{
public:
    struct DriverInformation
    {
        VersionNumber version;
        TString name;
        bool dataDirect = false;
        DriverBitness bitness = DriverBitness64;

        bool operator==(const DriverInformation &other) const
        {
            return version == other.version && name == other.name && dataDirect == other.dataDirect &&
                bitness == other.bitness;
        }
    };

    // The driver searches and version reads the detection runs; a test hands its own.
    class DriverFinder
    {
    public:
        virtual ~DriverFinder() = default;
        // withFallback: the full algorithm (MatchDriverForBitness); else the 32-bit one
        // (MatchDriverWithoutFallback). Both with an empty request.
        virtual ODBCProtocol::DriverMatch FindDriver(bool withFallback) const;
        virtual bool GetDriverVersion(
            const TString &name, VersionNumber &version, VersionNumber defaultVersion, DriverBitness bitness) const;
    };

    // The best installed driver: a DataDirect one by the version its name carries, else the first
    // psqlodbc one (scored 1.0.0); the first name wins among equal scores. The request is not used.
    static TString MatchDriver(std::set<TString> installed, TString requested);
    // For the empty name: whether the default driver is a DataDirect one.
    static bool IsDataDirectDriver(const TString &name);
    // The version a DataDirect name carries; the fallback when none can be read from it.
    static VersionNumber GetVersionFromDriverName(const TString &name, const VersionNumber &fallback);

    // Loaded on the first call, once, also when several threads ask together.
    static DriverInformation GetDefaultDriverInformation();
    // True when a driver with a readable version (or a 32-bit DataDirect driver) was found.
    static bool DetectDriver(DriverInformation &record, const DriverFinder &finder);
};

class GreenplumODBCProtocol : public ConnectorProtocol
{
public:
    using DriverLocator = MatchingDriverLocator<GreenplumDriverResolver, false>;

    explicit GreenplumODBCProtocol(const AttributeMap &attributes);

    static RefCntPtr<IProtocol> NewProtocol(const AttributeMap &attributes);
    // The DataDirect form (HostName, PortNumber, ExtendedColumnMetaData) for a DataDirect driver,
    // else the psqlodbc form with its driver keys; an empty port becomes the default port in the
    // string and in the attributes.
    static void GreenplumDSBuilder(
        AttributeMap &attributes, std::vector<TString> &parts, const ::DriverLocator &locator);
    static void NormalizeConnectionInfo(AttributeMap &attributes);
    static DriverBitness DetectDriverBitness(const AttributeMap &attributes);
    static std::set<DataConnectionDiagnostics::DriverDetails> EnumerateSupportedDrivers(AttributeMap attributes);
};
