#pragma once

#include "connectors/frame/ConnectorProtocol.h"
#include "platform/cordata/DataConnectionDiagnostics.h"

#include <set>
#include <vector>

// The Sybase IQ connector's ODBC protocol over the Sybase IQ driver: the driver's connection
// string (CommLinks, the negotiated charset, integrated login) and a table's columns described
// through a select of all of it.
class SybaseIQODBCProtocol : public ConnectorProtocol
{
public:
    explicit SybaseIQODBCProtocol(const AttributeMap &attributes);

    void ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records) override;
    using ConnectorProtocol::ReadMetadataImpl;

    static RefCntPtr<IProtocol> NewProtocol(const AttributeMap &attributes);
    static void SybaseIQDSBuilder(AttributeMap &attributes, std::vector<TString> &parts);
    static DriverBitness DetectDriverBitness(const AttributeMap &attributes);
    static std::set<DataConnectionDiagnostics::DriverDetails> EnumerateSupportedDrivers(AttributeMap attributes);
    static void NormalizeConnectionInfo(AttributeMap &attributes);

    // What both builders share: the driver located (and written back), the charset and the
    // integrated-login test, the server and port checked to stay inside CommLinks.
    struct Settings
    {
        TString driver;
        TString charset;
        bool integrated = false;
        TString commLinks;
        std::vector<const char16_t *> kept;
    };
    static Settings ReadSettings(AttributeMap &attributes, bool withCustomizations);
};
