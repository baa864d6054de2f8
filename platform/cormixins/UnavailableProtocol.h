#pragma once

#include "platform/corcore/DataType.h"
#include "platform/cordata/Protocol.h"

#include <functional>

// Client technologies some connectors are built on that this system does not have.
enum class ProtocolFamily { JDBC, OLEDB, OLEDBForOLAP, OracleClient, Excel };

// The base of the protocol families that cannot connect here. Their statics (normalisers,
// matchers, builders) work; constructing one throws a DataSourceException of type 7 (the driver
// cannot be loaded) that names the missing technology, so that a connector that tries several
// candidates moves on, and the user reads what is missing.
class UnavailableProtocol : public Protocol
{
public:
    // What the family needs, as the failure names it.
    static TString DescribeMissing(ProtocolFamily family);
    [[noreturn]] static void ThrowUnavailable(ProtocolFamily family, const AttributeMap &attributes);

    static constexpr int kExceptionType = 7;

protected:
    // Throws: the family's link cannot open.
    UnavailableProtocol(ProtocolFamily family, const AttributeMap &attributes);
};

// The JDBC protocol base. urlBuilder turns the attributes into the JDBC URL (it may change them).
class JDBCProtocol : public UnavailableProtocol
{
public:
    using URLBuilder = std::function<TString(AttributeMap &attributes)>;

    JDBCProtocol(const AttributeMap &attributes, const URLBuilder &urlBuilder);

    static DriverBitness DetectDriverBitness(const AttributeMap &attributes);
    static void NormalizeConnectionInfo(AttributeMap &attributes);
    static bool MatchesConnectionAttr(const AttributeMap &left, const AttributeMap &right);
};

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
};

class SQLServerOLEDBProtocol
{
public:
    static RefCntPtr<IProtocol> NewProtocol(const AttributeMap &attributes);
};

// The OLE DB for OLAP (cube) protocol base.
class ODBOProtocol : public OLEDBProtocol
{
public:
    explicit ODBOProtocol(const AttributeMap &attributes);

    static DriverBitness DetectDriverBitness(const AttributeMap &attributes);
    // Creating and deleting cube databases needs the OLAP client as well: both throw as the
    // constructor does.
    static void CreateDatabase(const AttributeMap &attributes, const Collation &collation);
    static void DeleteDatabase(const AttributeMap &attributes);
};

// The protocol base over the Oracle client library.
class OracleClientProtocol : public UnavailableProtocol
{
public:
    explicit OracleClientProtocol(const AttributeMap &attributes);
};

// The protocol base over a local Excel (automation of the spreadsheet program).
class ExcelProtocol : public UnavailableProtocol
{
public:
    explicit ExcelProtocol(const AttributeMap &attributes);
};
