#pragma once

#include "platform/cormixins/SQLODBCProtocol.h"
#include "platform/cormixins/UnavailableProtocol.h"

#include "platform/corcore/DataType.h"

#include <functional>
#include <set>
#include <vector>

// The OLE DB protocol base.
class OLEDBProtocol : public UnavailableProtocol
{
public:
    using Builder = std::function<void(AttributeMap &attributes, std::vector<TString> &parts)>;

    static void NormalizeConnectionInfo(AttributeMap &attributes);
    static bool MatchesConnectionAttr(const AttributeMap &left, const AttributeMap &right);
    // OLE DB for OLAP connectors connect on a platform task, unless the attributes say otherwise.
    static bool CheckConnectOnThread(const AttributeMap &attributes);
    // The local value type of an OLE DB type code; DT_UNKNOWN for codes without one.
    static DataType GetEquivalentLocalDataType(int oledbType);

protected:
    OLEDBProtocol(ProtocolFamily family, const AttributeMap &attributes, const Builder &builder);
};

// The generic OLE DB SQL protocol. Of the OLE DB providers only the one for ODBC ("MSDASQL") can
// be reached here: the builder's parts are read as an OLE DB connection string and, when it names
// that provider or none, rebuilt without the provider and services keys as an ODBC connection
// string, whose driver the ODBC layer opens; the protocol then serves the SQL-over-ODBC slots. Any
// other provider is refused once the builder has run, and so is a null builder (a class whose
// OLE DB string the platform's provider would have made): DataSourceExceptions of type 7.
class SQLOLEDBProtocol : public SQLODBCProtocol
{
public:
    using Builder = OLEDBProtocol::Builder;

    SQLOLEDBProtocol(const AttributeMap &attributes, const Builder &builder);

    // The OLE DB customisations: none.
    static std::set<TString> ListAllowableCustomizations() { return {}; }
    // The ODBC connection string of an OLE DB one that names the ODBC provider or none; any other
    // provider is the type-7 refusal naming the attributes' class, malformed text type 4.
    static TString ToODBCConnectString(const TString &oledb, const AttributeMap &attributes);
};

class SQLServerOLEDBProtocol
{
public:
    static RefCntPtr<IProtocol> NewProtocol(const AttributeMap &attributes);
};
