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
    {ProtocolFamily::OracleClient, u"Oracle client", u"the Oracle client library"},
    {ProtocolFamily::Excel, u"Excel", u"a local installation of Excel"},
};

const FamilyText &TextOf(ProtocolFamily family)
{
    for (const FamilyText &text : kFamilies) {
        if (text.family == family)
            return text;
    }
    ThrowLogicException(TString(__FILE__), __LINE__, TString(u"known protocol family"));
}

// The builders run before the refusal, so that a builder's own failure is reported as it is.
ProtocolFamily AfterURLBuilder(
    ProtocolFamily family, const AttributeMap &attributes, const JDBCProtocol::URLBuilder &urlBuilder)
{
    if (urlBuilder) {
        AttributeMap working = attributes;
        urlBuilder(working);
    }
    return family;
}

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

TString UnavailableProtocol::DescribeMissing(ProtocolFamily family)
{
    return TString(TextOf(family).missing);
}

void UnavailableProtocol::ThrowUnavailable(ProtocolFamily family, const AttributeMap &attributes)
{
    const FamilyText &text = TextOf(family);
    TString message =
        TString(u"The ") + text.name + u" connection cannot be made: this system has no " + text.missing + u".";
    DataSourceException failure(message, kExceptionType);
    failure.SetAttribute(
        TString(DataConnectionAttrs::attrClass), LookupString(attributes, DataConnectionAttrs::attrClass));
    throw failure;
}

UnavailableProtocol::UnavailableProtocol(ProtocolFamily family, const AttributeMap &attributes) : Protocol(attributes)
{
    ThrowUnavailable(family, attributes);
}

JDBCProtocol::JDBCProtocol(const AttributeMap &attributes, const URLBuilder &urlBuilder)
    : UnavailableProtocol(AfterURLBuilder(ProtocolFamily::JDBC, attributes, urlBuilder), attributes)
{ }

DriverBitness JDBCProtocol::DetectDriverBitness(const AttributeMap &)
{
    return DriverBitness64;
}

void JDBCProtocol::NormalizeConnectionInfo(AttributeMap &)
{ }

bool JDBCProtocol::MatchesConnectionAttr(const AttributeMap &left, const AttributeMap &right)
{
    return ProtocolBase::MatchesConnectionAttr(left, right);
}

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

ODBOProtocol::ODBOProtocol(const AttributeMap &attributes)
    : OLEDBProtocol(ProtocolFamily::OLEDBForOLAP, attributes, nullptr)
{ }

DriverBitness ODBOProtocol::DetectDriverBitness(const AttributeMap &)
{
    return DriverBitness64;
}

void ODBOProtocol::CreateDatabase(const AttributeMap &attributes, const Collation &)
{
    ThrowUnavailable(ProtocolFamily::OLEDBForOLAP, attributes);
}

void ODBOProtocol::DeleteDatabase(const AttributeMap &attributes)
{
    ThrowUnavailable(ProtocolFamily::OLEDBForOLAP, attributes);
}

OracleClientProtocol::OracleClientProtocol(const AttributeMap &attributes)
    : UnavailableProtocol(ProtocolFamily::OracleClient, attributes)
{ }

ExcelProtocol::ExcelProtocol(const AttributeMap &attributes) : UnavailableProtocol(ProtocolFamily::Excel, attributes)
{ }
