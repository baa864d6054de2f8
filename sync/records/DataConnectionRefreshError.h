#pragma once

#include "platform/corsys/TString.h"
#include "sync/config/DataConnectionID.h"
#include "sync/config/JsonTemplate.h"

#include <cstdint>
#include <memory>

namespace VizoRuze {

// The failure of one database connection of a refresh.
class DataConnectionRefreshError : public JsonTemplate<DataConnectionRefreshError>
{
public:
    DataConnectionRefreshError() = default;
    DataConnectionRefreshError(
        const DataConnectionID &connection, const TString &errorTypeName, const TString &errorMessage);

    // "connectionName", "errorTypeName", "errorMessage"; the caption is not written.
    JsonHelper::Object ToJson() const override;
    // By connection name, then error type name, then error message (inverted sign).
    int Compare(const DataConnectionRefreshError &other) const override;
    virtual ~DataConnectionRefreshError();

    // An entry as ToJson wrote it, or in the service's keys (then a reported entry, which writes
    // them again). Missing members stay empty.
    static std::shared_ptr<DataConnectionRefreshError> FromJson(const JsonHelper::Object &object);

    const DataConnectionID &GetConnection() const { return m_connection; }
    const TString &GetErrorTypeName() const { return m_errorTypeName; }
    const TString &GetErrorMessage() const { return m_errorMessage; }
    // The platform's number for the type name (an empty or unknown name is the ordinary one, 4).
    uint32_t GetErrorType() const;

private:
    DataConnectionID m_connection;
    TString m_errorTypeName;
    TString m_errorMessage;
};

// A connection error as the hosted service reports it in its data source list.
class ReportedDataConnectionRefreshError : public DataConnectionRefreshError
{
public:
    using DataConnectionRefreshError::DataConnectionRefreshError;

    // "name" gives the connection (no caption), "clientErrorTypeName" and "clientErrorMessage" the
    // rest; each member optional.
    static std::shared_ptr<ReportedDataConnectionRefreshError> FromJson(const JsonHelper::Object &object);
    // "name", "clientErrorTypeName", "clientErrorMessage".
    JsonHelper::Object ToJson() const override;
    ~ReportedDataConnectionRefreshError() override;
};

} // namespace VizoRuze
