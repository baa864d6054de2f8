#pragma once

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

// The generic OLE DB SQL protocol. A null builder means the attributes need none.
class SQLOLEDBProtocol : public OLEDBProtocol
{
public:
    SQLOLEDBProtocol(const AttributeMap &attributes, const Builder &builder);

    // A protocol that cannot connect has nothing a customisation could change: none.
    static std::set<TString> ListAllowableCustomizations() { return {}; }
};

class SQLServerOLEDBProtocol
{
public:
    static RefCntPtr<IProtocol> NewProtocol(const AttributeMap &attributes);
};
