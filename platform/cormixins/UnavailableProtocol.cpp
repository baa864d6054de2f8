/*
 * Turns a request for a connection technology this system lacks into an exception that tells the
 * user what is missing. One table supplies the wording for each family, and both the description
 * and the failure read it.
 */
#include "platform/cormixins/UnavailableProtocol.h"

#include "platform/corcore/DataType.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corquery/MetadataRecord.h"

namespace {

struct FamilyText
{
    ProtocolFamily family;
    const char16_t *name;
    const char16_t *missing;
};

constexpr FamilyText kFamilies[] = {
    {ProtocolFamily::JDBC, u"JDBC", u"a Java runtime with JDBC drivers"},
    {ProtocolFamily::OLEDB, u"OLE DB", u"the OLE DB providers of Windows"},
    {ProtocolFamily::OLEDBForOLAP, u"OLE DB for OLAP", u"the OLE DB for OLAP providers of Windows"},
    {ProtocolFamily::Excel, u"Excel", u"a local installation of Excel"},
    {ProtocolFamily::DesktopConnector, u"desktop connector", u"the client libraries of this connection class"},
};

// A family without a row in the table ends in a logic exception, so a new enumerator needs its row
// here.
const FamilyText &TextOf(ProtocolFamily family)
{
    for (const FamilyText &text : kFamilies) {
        if (text.family == family)
            return text;
    }
    ThrowLogicException(TString(__FILE__), __LINE__, TString(u"known protocol family"));
}

} // namespace

TString UnavailableProtocol::DescribeMissing(ProtocolFamily family)
{
    return TString(TextOf(family).missing);
}

void UnavailableProtocol::ThrowUnavailable(ProtocolFamily family, const AttributeMap &attributes)
{
    const FamilyText &text = TextOf(family);
    // The table's text must read on after "does not have": JDBC gives "this system does not have a
    // Java runtime with JDBC drivers."
    TString message =
        TString(u"The ") + text.name + u" connection cannot be made: this system does not have " + text.missing + u".";
    // The connection class goes along as an attribute, so a handler can tell which connector
    // failed.
    DataSourceException failure(message, kExceptionType);
    failure.SetAttribute(
        TString(DataConnectionAttrs::attrClass), LookupString(attributes, DataConnectionAttrs::attrClass));
    throw failure;
}

UnavailableProtocol::UnavailableProtocol(ProtocolFamily family, const AttributeMap &attributes) : Protocol(attributes)
{
    ThrowUnavailable(family, attributes);
}
