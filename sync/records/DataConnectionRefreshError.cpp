/*
 * Converts the error of one connection between JSON and a record, in two vocabularies: the
 * program's own keys and those the hosted service reports. One reader and one writer serve both,
 * steered by a table of keys, so the two classes differ here only in the table they pass. The base
 * class's FromJson picks the class from the keys it finds, and the virtual ToJson later writes the
 * same vocabulary back.
 */
#include "sync/records/DataConnectionRefreshError.h"

#include "platform/cordatamodel/DataSourceException.h"

#include <boost/json.hpp>

namespace VizoRuze {

namespace {

const TString kConnectionNameKey(u"connectionName");
const TString kErrorTypeNameKey(u"errorTypeName");
const TString kErrorMessageKey(u"errorMessage");
const TString kReportedNameKey(u"name");
const TString kReportedErrorTypeNameKey(u"clientErrorTypeName");
const TString kReportedErrorMessageKey(u"clientErrorMessage");

// Holds references, not copies, so the strings it is built from must outlive it; the two tables
// below refer to constants of the same file.
struct EntryKeys
{
    const TString &name;
    const TString &errorTypeName;
    const TString &errorMessage;
};

const EntryKeys kOwnKeys{kConnectionNameKey, kErrorTypeNameKey, kErrorMessageKey};
const EntryKeys kReportedKeys{kReportedNameKey, kReportedErrorTypeNameKey, kReportedErrorMessageKey};

template<typename Entry>
std::shared_ptr<Entry> ReadEntry(const JsonHelper::Object &object, const EntryKeys &keys)
{
    // The results of the reads are not tested: a missing member leaves its text empty and does not
    // fail the entry.
    TString name, errorTypeName, errorMessage;
    JsonHelper::TryGetString(object, keys.name, name);
    JsonHelper::TryGetString(object, keys.errorTypeName, errorTypeName);
    JsonHelper::TryGetString(object, keys.errorMessage, errorMessage);
    return std::make_shared<Entry>(DataConnectionID(name, TString()), errorTypeName, errorMessage);
}

JsonHelper::Object WriteEntry(const DataConnectionRefreshError &entry, const EntryKeys &keys)
{
    JsonHelper::Object object;
    JsonHelper::AddString(object, keys.name, entry.GetConnection().GetName());
    JsonHelper::AddString(object, keys.errorTypeName, entry.GetErrorTypeName());
    JsonHelper::AddString(object, keys.errorMessage, entry.GetErrorMessage());
    return object;
}

} // namespace

DataConnectionRefreshError::DataConnectionRefreshError(
    const DataConnectionID &connection, const TString &errorTypeName, const TString &errorMessage)
    : m_connection(connection), m_errorTypeName(errorTypeName), m_errorMessage(errorMessage)
{ }

DataConnectionRefreshError::~DataConnectionRefreshError() = default;

JsonHelper::Object DataConnectionRefreshError::ToJson() const
{
    return WriteEntry(*this, kOwnKeys);
}

int DataConnectionRefreshError::Compare(const DataConnectionRefreshError &other) const
{
    // The first field that differs settles the order. Both classes share this comparison, so a
    // reported entry and an own one with equal texts compare as equal.
    if (const int byName = CompareInverted(m_connection.GetName(), other.m_connection.GetName()))
        return byName;
    if (const int byType = CompareInverted(m_errorTypeName, other.m_errorTypeName))
        return byType;
    return CompareInverted(m_errorMessage, other.m_errorMessage);
}

std::shared_ptr<DataConnectionRefreshError> DataConnectionRefreshError::FromJson(const JsonHelper::Object &object)
{
    // The own key wins when both are present, and an object with neither becomes an own entry
    // without a connection name. An object holding "name": "Sales" but no "connectionName" gives a
    // reported entry.
    if (!object.contains(kConnectionNameKey.toUtf8()) && object.contains(kReportedNameKey.toUtf8()))
        return ReportedDataConnectionRefreshError::FromJson(object);
    return ReadEntry<DataConnectionRefreshError>(object, kOwnKeys);
}

uint32_t DataConnectionRefreshError::GetErrorType() const
{
    return static_cast<uint32_t>(DataSourceException::DecodeTypeName(m_errorTypeName));
}

std::shared_ptr<ReportedDataConnectionRefreshError> ReportedDataConnectionRefreshError::FromJson(
    const JsonHelper::Object &object)
{
    return ReadEntry<ReportedDataConnectionRefreshError>(object, kReportedKeys);
}

JsonHelper::Object ReportedDataConnectionRefreshError::ToJson() const
{
    return WriteEntry(*this, kReportedKeys);
}

ReportedDataConnectionRefreshError::~ReportedDataConnectionRefreshError() = default;

} // namespace VizoRuze
