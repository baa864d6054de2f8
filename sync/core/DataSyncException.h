#pragma once

#include "platform/corsys/TString.h"

#include <array>
#include <cstdint>
#include <exception>
#include <memory>

class CorvaneException;

namespace VizoRuze {

class DataSourceRefreshError;

// The text of the exception being handled, of any kind, for a log line; called inside a catch
// block, where a worker that must go on catches everything.
TString DescribeCurrentException();

// Every failure the sync core reports. The text comes from the message catalogue; what() is the
// standard library's, so readers take the text through GetMessage.
class DataSyncException : public std::exception
{
public:
    DataSyncException(uint32_t category, const TString &message);
    DataSyncException(const DataSyncException &other) = default;
    DataSyncException &operator=(const DataSyncException &other) = default;
    ~DataSyncException() override;

    uint32_t GetCategory() const { return m_category; }
    const TString &GetMessage() const { return m_message; }

    // Keeps a heap copy of the platform failure that caused this one, replacing an earlier one.
    void SetInnerException(const CorvaneException &inner);
    const std::shared_ptr<CorvaneException> &GetInnerException() const { return m_innerException; }

    const TString &GetDataSourceCaption() const { return m_dataSourceCaption; }
    void SetDataSourceCaption(const TString &caption) { m_dataSourceCaption = caption; }
    const TString &GetConnectionName() const { return m_connectionName; }
    void SetConnectionName(const TString &name) { m_connectionName = name; }

private:
    uint32_t m_category;
    TString m_message;
    std::shared_ptr<CorvaneException> m_innerException;
    TString m_dataSourceCaption;
    TString m_connectionName;
};

#define COR_DATASYNC_EXCEPTION(Name)                                                                                   \
    class Name : public DataSyncException                                                                              \
    {                                                                                                                  \
    public:                                                                                                            \
        using DataSyncException::DataSyncException;                                                                    \
    }

COR_DATASYNC_EXCEPTION(ClientIsNotFoundException);
COR_DATASYNC_EXCEPTION(ClientIsUnauthorizedException);
COR_DATASYNC_EXCEPTION(ClientNameConflictException);
COR_DATASYNC_EXCEPTION(DataSourceConnectionException);
COR_DATASYNC_EXCEPTION(DataSourceRefreshNotAllowedException);
COR_DATASYNC_EXCEPTION(SecureStorageException);

#undef COR_DATASYNC_EXCEPTION

class DataSourceRefreshException : public DataSyncException
{
public:
    using DataSyncException::DataSyncException;

    const std::shared_ptr<DataSourceRefreshError> &GetRefreshError() const { return m_refreshError; }
    void SetRefreshError(std::shared_ptr<DataSourceRefreshError> refreshError)
    {
        m_refreshError = std::move(refreshError);
    }

private:
    std::shared_ptr<DataSourceRefreshError> m_refreshError;
};

// A failure to reach the hosted service, carrying libcurl's result code. One class per meaning,
// each deriving directly from DataSyncException.
template<typename Meaning>
class DataSyncTransportException : public DataSyncException
{
public:
    using DataSyncException::DataSyncException;

    uint32_t GetTransportErrorCode() const { return m_transportErrorCode; }
    void SetTransportErrorCode(uint32_t code) { m_transportErrorCode = code; }

private:
    uint32_t m_transportErrorCode = 0;
};

// The hosted service could not be reached.
using DataSyncConnectionException = DataSyncTransportException<struct ServiceUnreachable>;
// An HTTP call to the service failed in transport.
using DataSyncWebException = DataSyncTransportException<struct HttpTransportFailure>;

// The service answered with an error reply.
class DataSyncWebResponseException : public DataSyncException
{
public:
    using Uuid = std::array<uint8_t, 16>;
    using DataSyncException::DataSyncException;

    const Uuid &GetRequestId() const { return m_requestId; }
    void SetRequestId(const Uuid &requestId) { m_requestId = requestId; }
    const TString &GetResponseId() const { return m_responseId; }
    void SetResponseId(const TString &responseId) { m_responseId = responseId; }
    uint32_t GetResponseCode() const { return m_responseCode; }
    void SetResponseCode(uint32_t responseCode) { m_responseCode = responseCode; }
    const TString &GetErrorId() const { return m_errorId; }
    void SetErrorId(const TString &errorId) { m_errorId = errorId; }
    const TString &GetStackTrace() const { return m_stackTrace; }
    void SetStackTrace(const TString &stackTrace) { m_stackTrace = stackTrace; }

private:
    Uuid m_requestId{};
    TString m_responseId;
    uint32_t m_responseCode = 0;
    TString m_errorId;
    TString m_stackTrace;
};

} // namespace VizoRuze
