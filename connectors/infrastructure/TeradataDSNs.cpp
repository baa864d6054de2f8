/*
 * Walks the ODBC map of data source names to drivers and keeps the names whose driver matches
 * Teradata's.
 */
#include "connectors/infrastructure/TeradataDSNs.h"

#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cormixins/GenericODBCConnection.h"

void EnumerateTeradataDSNs(std::vector<TString> &names)
{
    for (const auto &[dataSource, driver] : GenericODBCProtocol::GetDSNDriverMap()) {
        if (driver == TeradataConstants::valueDriverName)
            names.push_back(dataSource);
    }
}
