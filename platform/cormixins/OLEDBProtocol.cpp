#include "platform/cormixins/OLEDBProtocol.h"

#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordata/OLEDBConnectString.h"
#include "platform/cordata/OLEDBConnectStringConstants.h"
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

// "MSDASQL", or a versioned name of it ("MSDASQL.1").
bool IsODBCProvider(const TString &provider)
{
    const TString name = provider.trimmed();
    const TString odbc(OLEDBConnectStringConstants::VALUE_ODBC_PROVIDER);
    return name.EqualsNoCase(odbc) ||
        (name.size() > odbc.size() && name.mid(0, odbc.size()).EqualsNoCase(odbc) && name[odbc.size()] == u'.');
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
{
    if (!builder)
        UnavailableProtocol::ThrowUnavailable(ProtocolFamily::OLEDB, attributes);
    SetConnectionInfo(attributes);
    BuildAndConnect(attributes, [&builder](AttributeMap &working, std::vector<TString> &parts) {
        std::vector<TString> oledbParts;
        builder(working, oledbParts);
        TString oledb;
        for (const TString &part : oledbParts) {
            if (!oledb.empty())
                oledb += ODBCConnectStringConstants::SEP_PARAM;
            oledb += part;
        }
        parts = {ToODBCConnectString(oledb, working)};
    });
    LoadVersionDetails();
}

TString SQLOLEDBProtocol::ToODBCConnectString(const TString &oledb, const AttributeMap &attributes)
{
    ConnectStringPairs odbc;
    for (ConnectStringPair &pair : OLEDBConnectString::Parse(oledb)) {
        if (pair.key.EqualsNoCase(OLEDBConnectStringConstants::KEY_PROVIDER)) {
            if (!IsODBCProvider(pair.value))
                UnavailableProtocol::ThrowUnavailable(ProtocolFamily::OLEDB, attributes);
            continue;
        }
        if (pair.key.EqualsNoCase(OLEDBConnectStringConstants::KEY_OLEDBSERVICES))
            continue;
        odbc.push_back(std::move(pair));
    }
    return ODBCConnectString::Join(odbc);
}

RefCntPtr<IProtocol> SQLServerOLEDBProtocol::NewProtocol(const AttributeMap &attributes)
{
    return new SQLOLEDBProtocol(attributes, nullptr);
}
