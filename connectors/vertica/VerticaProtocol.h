#pragma once

#include "platform/cormixins/OLEDBProtocol.h"

#include <map>
#include <vector>

// The Vertica connector's OLE DB protocol: the Vertica ODBC driver through the OLE DB provider for
// ODBC. It repairs the boolean columns that provider reports as one-character strings and, with
// the driver option on, logs the table's projections.
class VerticaProtocol : public SQLOLEDBProtocol
{
public:
    explicit VerticaProtocol(const AttributeMap &attributes);
    ~VerticaProtocol() override;

    void InitSession() override;
    // The first components of the enumerated tables' names, each once, in ascending order.
    void EnumerateSchemas(const AttributeMap &attributes, std::vector<TString> &names) override;
    std::int64_t CountSchemas(const AttributeMap &attributes) override;
    std::int64_t CountTables(const AttributeMap &attributes) override;
    void ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records) override;
    using SQLOLEDBProtocol::ReadMetadataImpl;

    static RefCntPtr<IProtocol> NewProtocol(const AttributeMap &attributes);
    static void VerticaOLEDBDSBuilder(AttributeMap &attributes, std::vector<TString> &parts);

private:
    // The catalogue's type names by column name (V_CATALOG.COLUMNS, else VIEW_COLUMNS); empty when
    // neither can be read.
    bool ReadColumnTypes(const TString &schema, const TString &table, std::map<TString, TString> &types);
    void LogProjections(const TString &schema, const TString &table);
};
