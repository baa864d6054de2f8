#pragma once

#include "connectors/frame/ConnectorConnection.h"
#include "platform/cormixins/ODBCProtocol.h"

#include <set>

// The Sybase IQ connector's connection: the client character set negotiated on connect (UTF-8,
// then the driver's default, then none), the dialect by server version, the server's PROPERTY
// values on every call and its database properties once per protocol group, the collation from
// those properties, inserts in transactions, and the choice of installed driver.
class SybaseIQConnection : public ConnectorConnection
{
public:
    explicit SybaseIQConnection(const AttributeMap &attributes);
    SybaseIQConnection(const SybaseIQConnection &other) = default;

    static const BaseDialect *GetDialectForVersion(const VersionNumber &version);
    // The charset, the expected driver and the protocol choice never reach the keychain.
    static AttributeMap ExtractUnknownKeychainAttributes(AttributeMap &attributes);
    // The driver (not braced) and its bitness for the requested driver attribute.
    static ODBCProtocol::DriverMatch LocateDriver(const AttributeMap &attributes);
    // The requested name when installed, else the first installed of Sybase IQ, Adaptive Server
    // IQ and SQL Anywhere; empty, and one line, when none is.
    static TString MatchDriver(std::set<TString> installed, TString requested);

    int GetMagicNumber(int magicNumber) const override;
    void GetAllowableProtocolCustomizations(std::set<TString> &names) const override;
    VersionNumber GetServerVersion() const override;
    // PROPERTY('ProductVersion'), except on the OLE DB path where the base's text stands.
    TString GetServerVersionString() const override;
    TString GetTestV1TablePrefix() const override { return TString(u"test"); }

protected:
    ProtocolRef ConnectImpl(bool reconnect) override;
    // Whether a protocol opens with the current charset: false only when the server refuses the
    // conversion; any other failure is left to the real connect.
    virtual bool TestCharsetConnection();

    RefCntPtr<DataConnection> CloneImpl() const override;
    TString GetConnectDisplayName() const override { return TString(u"Sybase IQ"); }
    const BaseDialect *GetDialectForServer(const VersionNumber &version) const override
    {
        return GetDialectForVersion(version);
    }
    // The SELECT INTO and temporary-table probes.
    void RunConnectSteps(const ProtocolRef &protocol) override;
    DataValue GetServerVariableImpl(const TString &name, DataType type) const override;
    // The database's "Collation" with the collation properties of servers from 15.1.
    void LoadDefaultCollation(const ProtocolRef &protocol, Collation &collation) override;

private:
    // SELECT <function>('<name>'); the typed null when it fails or gives no row.
    DataValue QueryProperty(const TString &function, const TString &name, DataType type) const;
    // QueryProperty once per protocol group (a failure's null included).
    DataValue GetCachedProperty(const TString &function, const TString &name, DataType type) const;
    DataValue GetExtendedProperty(
        const TString &function, const TString &group, const TString &property, DataType type) const;
    DataValue GetDatabaseVariable(const TString &name, DataType type) const;
    void ReadCollationOptions(Collation::CaseOpt &caseOpt, Collation::AccentOpt &accentOpt, Collation::SortOpt &sortOpt,
        Collation::PunctOpt &punctOpt) const;
    // One query of one column named so, through the open protocol; the typed null without a row.
    DataValue RunSingleValue(const TString &query, const TString &column, DataType type) const;
};
