#pragma once

#include "connectors/frame/DriverLocator.h"
#include "platform/corcore/DataType.h"
#include "platform/corcore/DataValue.h"
#include "platform/cormixins/OLEDBProtocol.h"

#include <set>
#include <vector>

// The VectorWise connector's OLE DB protocol: the Ingres driver through the OLE DB provider for
// ODBC, the server's version from DBMSINFO('_version'), the schemas the provider lists, and the
// server variables both protocols and the connection read through DBMSINFO.
class VectorWiseProtocol : public SQLOLEDBProtocol
{
public:
    using DriverLocator = MatchingDriverLocator<VectorWiseProtocol>;

    explicit VectorWiseProtocol(const AttributeMap &attributes);
    ~VectorWiseProtocol() override;

    // The server's "_version" in place of the driver's text, when it gives one.
    void InitSession() override;
    // After the session's set-up, which reads "_version", whatever asked first.
    TString GetServerVersionString() override;
    VersionNumber GetServerVersionNumber() override;
    // The provider's schema names; none when it cannot list them.
    void EnumerateSchemas(const AttributeMap &attributes, std::vector<TString> &names) override;
    std::int64_t CountSchemas(const AttributeMap &attributes) override;
    void ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records) override;
    using SQLOLEDBProtocol::ReadMetadataImpl;

    static RefCntPtr<IProtocol> NewProtocol(const AttributeMap &attributes);
    // The ODBC protocol's table and rule.
    static TString MatchDriver(std::set<TString> installed, TString requested);
    // As the ODBC string without SELECTLOOPS and the extras, then the OLE DB services and the
    // provider.
    static void VectorWiseOLEDBDSBuilder(
        AttributeMap &attributes, std::vector<TString> &parts, const ::DriverLocator &locator);
    // SELECT DBMSINFO('<name>') through the protocol, the name one literal; the typed null without
    // a row. Failures of the query propagate.
    static DataValue GetServerVariable(IProtocol &protocol, const TString &name, DataType type);
};
