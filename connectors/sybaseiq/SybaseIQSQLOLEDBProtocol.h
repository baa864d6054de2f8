#pragma once

#include "platform/cormixins/OLEDBProtocol.h"

#include <vector>

// The Sybase IQ connector's OLE DB protocol: the Sybase IQ ODBC driver through the OLE DB provider
// for ODBC, with schemas and tables read from SYSCATALOG.
class SybaseIQSQLOLEDBProtocol : public SQLOLEDBProtocol
{
public:
    explicit SybaseIQSQLOLEDBProtocol(const AttributeMap &attributes);
    ~SybaseIQSQLOLEDBProtocol() override;

    // The tables' creators, each once, by their lower-case names.
    void EnumerateSchemas(const AttributeMap &attributes, std::vector<TString> &names) override;
    // Every creator's tables, or the schema attribute's, by creator and name.
    RefCntPtr<TupleSource> EnumerateTables(const AttributeMap &attributes) override;
    void ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records) override;
    using SQLOLEDBProtocol::ReadMetadataImpl;

    static RefCntPtr<IProtocol> NewProtocol(const AttributeMap &attributes);
    static void SybaseIQOLEDBDSBuilder(AttributeMap &attributes, std::vector<TString> &parts);
};
