/*
 * Builds the connect string from trimmed attributes, so one holding only blanks counts as missing.
 */
#include "platform/cormixins/OracleConnectString.h"

#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"

TString FormatOracleConnectString(const AttributeMap &attributes)
{
    const TString server = LookupString(attributes, DataConnectionAttrs::attrServer).trimmed();
    const TString service = LookupString(attributes, OracleConstants::attrService).trimmed();
    // Without a service the port is not even read, so a complete descriptor in the server
    // attribute gets nothing appended.
    if (service.empty())
        return server;
    const TString port = LookupString(attributes, DataConnectionAttrs::attrPort).trimmed();
    if (port.empty())
        return server + u"/" + service;
    return server + u":" + port + u"/" + service;
}
