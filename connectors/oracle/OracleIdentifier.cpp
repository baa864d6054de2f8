/*
 * Maps Oracle data type names to an OLE DB type code and a local type. The constructor copies the
 * static rows into a hash map, and GetTypeInfo looks names up there in upper case. Only a name the
 * map lacks makes the protocol matter, since its capability then decides between national text and
 * unknown. Lookups change nothing, so one shared instance can serve all callers.
 */
#include "connectors/oracle/OracleIdentifier.h"

#include "connectors/dialects/DialectInstance.h"
#include "platform/cordata/ProtocolBase.h"

namespace {

// OLE DB type codes of the standard.
constexpr std::int32_t kDBTypeR8 = 5;
constexpr std::int32_t kDBTypeDate = 7;
constexpr std::int32_t kDBTypeStr = 129;
constexpr std::int32_t kDBTypeWStr = 130;
constexpr std::int32_t kDBTypeNumeric = 131;
constexpr std::int32_t kDBTypeUDT = 132;
constexpr std::int32_t kDBTypeTimestamp = 135;
constexpr std::int32_t kUnknownRemoteType = 1;
// The protocol reads the types it does not know as national text.
constexpr int kCapabilityUnknownTypesAsText = 254;
// The local type of a cursor result.
constexpr DataType kCursorType = static_cast<DataType>(6);

struct TypeRow
{
    const char16_t *name;
    std::int32_t remoteType;
    DataType localType;
};

constexpr TypeRow kTypeRows[] = {
    {u"CHAR", kDBTypeStr, DT_STRING},
    {u"VARCHAR2", kDBTypeStr, DT_STRING},
    {u"VARCHAR", kDBTypeStr, DT_STRING},
    {u"NCHAR", kDBTypeWStr, DT_STRING},
    {u"NVARCHAR2", kDBTypeWStr, DT_STRING},
    {u"NUMBER", kDBTypeNumeric, DT_REAL},
    {u"BINARY_FLOAT", kDBTypeR8, DT_REAL},
    {u"BINARY_DOUBLE", kDBTypeR8, DT_REAL},
    {u"DATE", kDBTypeDate, DT_DATETIME},
    {u"TIMESTAMP", kDBTypeTimestamp, DT_DATETIME},
    {u"TIMESTAMP WITH TIME ZONE", kDBTypeTimestamp, DT_DATETIME},
    {u"TIMESTAMP WITH LOCAL TIME ZONE", kDBTypeTimestamp, DT_DATETIME},
    {u"BLOB", kDBTypeUDT, DT_STRING},
    {u"CLOB", kDBTypeUDT, DT_STRING},
    {u"NCLOB", kDBTypeUDT, DT_STRING},
    {u"BFILE", kDBTypeUDT, DT_STRING},
    {u"RAW", kDBTypeUDT, DT_STRING},
    {u"LONG RAW", kDBTypeUDT, DT_STRING},
    {u"ROWID", kDBTypeUDT, DT_STRING},
    {u"UROWID", kDBTypeUDT, DT_STRING},
    {u"REF CURSOR", kDBTypeUDT, kCursorType},
};

} // namespace

OracleIdentifier::OracleIdentifier()
{
    // The row names must stay in upper case, because the lookup converts the asked name before it
    // searches. Should a name appear twice, emplace keeps the first row.
    for (const TypeRow &row : kTypeRows)
        m_types.emplace(TString(row.name), TypeInfo(row.remoteType, row.localType));
}

const OracleIdentifier *OracleIdentifier::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<OracleIdentifier>(&slot);
}

OracleIdentifier::TypeInfo OracleIdentifier::GetTypeInfo(const IProtocol *protocol, const TString &typeName) const
{
    const auto found = m_types.find(typeName.toUpper());
    if (found != m_types.end())
        return found->second;
    // The cast gives null for a null protocol as well as for one not built on ProtocolBase. Both
    // then skip the capability test and get the unknown type.
    const auto *base = dynamic_cast<const ProtocolBase *>(protocol);
    if (base && base->HasCapability(kCapabilityUnknownTypesAsText))
        return TypeInfo(kDBTypeWStr, DT_STRING);
    return TypeInfo(kUnknownRemoteType, DT_UNKNOWN);
}
