/*
 * Sets up the Excel protocol as an UnavailableProtocol of the family ProtocolFamily::Excel.
 */
#include "platform/cormixins/ExcelProtocol.h"

ExcelProtocol::ExcelProtocol(const AttributeMap &attributes) : UnavailableProtocol(ProtocolFamily::Excel, attributes)
{ }
