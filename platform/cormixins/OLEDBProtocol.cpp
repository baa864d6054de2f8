#include "platform/cormixins/OLEDBProtocol.h"

#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/corquery/MetadataRecord.h"

namespace {

// The builders run before the refusal, so that a builder's own failure is reported as it is.
ProtocolFamily AfterBuilder(
    ProtocolFamily family, const AttributeMap &attributes, const OLEDBProtocol::Builder &builder)
{
    if (builder) {
        AttributeMap working = attributes;
        std::vector<TString> parts;
        builder(working, parts);
    }
    return family;
}

} // namespace

OLEDBProtocol::OLEDBProtocol(ProtocolFamily family, const AttributeMap &attributes, const Builder &builder)
    : UnavailableProtocol(AfterBuilder(family, attributes, builder), attributes)
{ }

void OLEDBProtocol::NormalizeConnectionInfo(AttributeMap &)
{ }

bool OLEDBProtocol::MatchesConnectionAttr(const AttributeMap &left, const AttributeMap &right)
{
    return ProtocolBase::MatchesConnectionAttr(left, right);
}

bool OLEDBProtocol::CheckConnectOnThread(const AttributeMap &attributes)
{
    return !LookupString(attributes, ProtocolBase::attrConnectOnThread).EqualsNoCase(DataConnectionAttrs::valueNoAttr);
}

DataType OLEDBProtocol::GetEquivalentLocalDataType(int oledbType)
{
    switch (oledbType) {
    case OLEDBType::DBTYPE_I1:
    case OLEDBType::DBTYPE_I2:
    case OLEDBType::DBTYPE_I4:
    case OLEDBType::DBTYPE_I8:
    case OLEDBType::DBTYPE_UI1:
    case OLEDBType::DBTYPE_UI2:
    case OLEDBType::DBTYPE_UI4:
    case OLEDBType::DBTYPE_UI8:
        return DT_INTEGER;
    case OLEDBType::DBTYPE_R4:
    case OLEDBType::DBTYPE_R8:
    case OLEDBType::DBTYPE_CY:
    case OLEDBType::DBTYPE_DECIMAL:
    case OLEDBType::DBTYPE_NUMERIC:
    case OLEDBType::DBTYPE_VARNUMERIC:
        return DT_REAL;
    case OLEDBType::DBTYPE_BOOL:
        return DT_BOOLEAN;
    case OLEDBType::DBTYPE_DBDATE:
        return DT_DATE;
    case OLEDBType::DBTYPE_DATE:
    case OLEDBType::DBTYPE_DBTIMESTAMP:
    case OLEDBType::DBTYPE_FILETIME:
        return DT_DATETIME;
    case OLEDBType::DBTYPE_STR:
    case OLEDBType::DBTYPE_WSTR:
    case OLEDBType::DBTYPE_BSTR:
    case OLEDBType::DBTYPE_GUID:
        return DT_STRING;
    default:
        return DT_UNKNOWN;
    }
}

SQLOLEDBProtocol::SQLOLEDBProtocol(const AttributeMap &attributes, const Builder &builder)
    : OLEDBProtocol(ProtocolFamily::OLEDB, attributes, builder)
{ }

RefCntPtr<IProtocol> SQLServerOLEDBProtocol::NewProtocol(const AttributeMap &attributes)
{
    return new SQLOLEDBProtocol(attributes, nullptr);
}
