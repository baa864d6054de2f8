#pragma once

#include "platform/cormixins/OLEDBProtocol.h"

#include <vector>

// The Aster nCluster connector's OLE DB protocol: the family's ODBC driver through the OLE DB
// provider for ODBC, the user schemas from nc_user_schemas, tables of a schema whose name holds a
// LIKE wildcard through a plain ODBC link, and the one retry without a refused driver.
class AsterNClusterProtocol : public SQLOLEDBProtocol
{
public:
    explicit AsterNClusterProtocol(const AttributeMap &attributes);
    ~AsterNClusterProtocol() override;

    // The schemas nc_user_schemas lists, but the temporary ones (nc_temp_), in order.
    void EnumerateSchemas(const AttributeMap &attributes, std::vector<TString> &names) override;
    // A schema name with '_' or '%' is read through a temporary ODBC link, and through this one
    // when that fails.
    RefCntPtr<TupleSource> EnumerateTables(const AttributeMap &attributes) override;

    // At most two attempts; two version mismatches make no protocol (the caller's "no protocol"
    // failure).
    static RefCntPtr<IProtocol> NewProtocol(const AttributeMap &attributes);
    // BOOLSASCHAR and LFCONVERSION for the oldest driver, then DRIVER, DATABASE, SERVER, PORT, UID
    // and PWD; the charset of the located driver when none is set.
    static void AsterNClusterOLEDBDSBuilder(AttributeMap &attributes, std::vector<TString> &parts);

private:
    static RefCntPtr<IProtocol> Create(const AttributeMap &attributes);
};
