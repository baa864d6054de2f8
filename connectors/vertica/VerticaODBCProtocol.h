#pragma once

#include "connectors/frame/ConnectorProtocol.h"

#include <vector>

class Protocol;

// The Vertica connector's ODBC protocol over the Vertica driver: the driver's connection string,
// the session id as the prefix of the names the protocol makes, and the unique and primary keys of
// a table as statistics records.
class VerticaODBCProtocol : public ConnectorProtocol
{
public:
    explicit VerticaODBCProtocol(const AttributeMap &attributes);

    // The base's session, the session capabilities (236 off from driver version 7), the session id.
    void InitSession() override;
    void SetAllowableCustomizations() override;
    // The table's unique and primary-key columns (class 11 records); a failed constraints query
    // is logged and gives none.
    void ReadStatistics(const AttributeMap &attributes, std::vector<MetadataRecord> &records) override;

    static RefCntPtr<IProtocol> NewProtocol(const AttributeMap &attributes);
    static void VerticaDSBuilder(AttributeMap &attributes, std::vector<TString> &parts);
    static void NormalizeConnectionInfo(AttributeMap &attributes);
    static DriverBitness DetectDriverBitness(const AttributeMap &attributes);

    // The attributes both protocols keep.
    static std::vector<const char16_t *> KeptAttributes();
    // The server's session id, when it answers one value, as the protocol's session id and, with
    // "_" after it, the prefix of the names it makes. A failing query propagates.
    static void ReadSessionID(Protocol &protocol);
};
