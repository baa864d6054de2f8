/*
 * Builds typed exceptions whose text is formatted and logged at the moment of creation. The named
 * builders supply a fixed category, and mostly a fixed code, and call the forms that take both;
 * those pack their texts into a vector, and the vector forms end in FormatAndLog. Structured
 * details such as a transport code are set on the finished exception afterwards. One factory per
 * process is created on first use and reads the shared catalogue.
 */
#include "sync/core/ExceptionFactory.h"

#include "sync/core/DataSyncMessages.h"
#include "sync/core/Logger.h"
#include "sync/core/TextHelpers.h"

#include <atomic>
#include <mutex>

namespace VizoRuze {

namespace {

// Separate from the catalogue's mutex. On first use this one is held while the factory's
// constructor may take the catalogue's, so the catalogue must not call the factory while it holds
// its own lock.
std::recursive_mutex &ExceptionCreationMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

// Constant-initialised to null, so GetInstance can be called before this file's dynamic
// initialisation.
std::atomic<DataSyncExceptionFactorySingleton *> s_factory{nullptr};

} // namespace

// Fetching the catalogue here creates it if needed, so it exists before the first exception is
// built.
ExceptionFactory::ExceptionFactory() : m_messages(DataSyncClientMessagesSingleton::GetInstance())
{ }

ExceptionFactory::~ExceptionFactory() = default;

// Formatting comes first because it can raise, and then no line is written. The line is written
// even if the caller never throws the exception, and a handler that logs the message again repeats
// it.
TString ExceptionFactory::FormatAndLog(int code, const Arguments &arguments) const
{
    TString text = m_messages->GetMessage(code, arguments);
    Logger::LogError(text);
    return text;
}

// The builder of each subclass from an argument vector: the formatted and logged text.
#define COR_SUBCLASS_BUILDER(Class)                                                                                    \
    Class ExceptionFactory::Create##Class(uint32_t category, int code, const Arguments &arguments) const               \
    {                                                                                                                  \
        return Class(category, FormatAndLog(code, arguments));                                                         \
    }

// This line defines CreateClientIsNotFoundException(category, code, arguments), for example. Each
// class needs its own builder because the return type must be the concrete class: returning the
// base by value would slice it, and handlers for the subclass would no longer match.
COR_SUBCLASS_BUILDER(ClientIsNotFoundException)
COR_SUBCLASS_BUILDER(ClientIsUnauthorizedException)
COR_SUBCLASS_BUILDER(ClientNameConflictException)
COR_SUBCLASS_BUILDER(DataSourceConnectionException)
COR_SUBCLASS_BUILDER(DataSourceRefreshException)
COR_SUBCLASS_BUILDER(DataSourceRefreshNotAllowedException)
COR_SUBCLASS_BUILDER(DataSyncConnectionException)
COR_SUBCLASS_BUILDER(DataSyncWebException)
COR_SUBCLASS_BUILDER(DataSyncWebResponseException)
COR_SUBCLASS_BUILDER(SecureStorageException)

#undef COR_SUBCLASS_BUILDER

// The convenience forms copy their texts, in order, into the argument vector.
#define COR_ONE_TEXT_BUILDER(Class)                                                                                    \
    Class ExceptionFactory::Create##Class(uint32_t category, int code, const TString &argument) const                  \
    {                                                                                                                  \
        return Create##Class(category, code, Arguments{argument});                                                     \
    }
#define COR_TWO_TEXT_BUILDER(Class)                                                                                    \
    Class ExceptionFactory::Create##Class(uint32_t category, int code, const TString &first, const TString &second)    \
        const                                                                                                          \
    {                                                                                                                  \
        return Create##Class(category, code, Arguments{first, second});                                                \
    }

COR_ONE_TEXT_BUILDER(ClientIsNotFoundException)
COR_ONE_TEXT_BUILDER(ClientIsUnauthorizedException)
COR_ONE_TEXT_BUILDER(ClientNameConflictException)
COR_ONE_TEXT_BUILDER(DataSourceRefreshNotAllowedException)
COR_ONE_TEXT_BUILDER(DataSyncConnectionException)
COR_ONE_TEXT_BUILDER(DataSyncWebException)
COR_ONE_TEXT_BUILDER(SecureStorageException)
COR_TWO_TEXT_BUILDER(DataSourceConnectionException)
COR_TWO_TEXT_BUILDER(DataSourceRefreshException)

#undef COR_ONE_TEXT_BUILDER
#undef COR_TWO_TEXT_BUILDER

DataSyncException ExceptionFactory::CreateExceptionWithArguments(
    uint32_t category, int code, const Arguments &arguments) const
{
    return DataSyncException(category, FormatAndLog(code, arguments));
}

DataSyncException ExceptionFactory::CreateException(uint32_t category, int code) const
{
    // An empty vector suits only texts without "%s"; one such mark would make the catalogue raise.
    return CreateExceptionWithArguments(category, code, Arguments());
}

DataSyncException ExceptionFactory::CreateExceptionWithArgument(
    uint32_t category, int code, const TString &argument) const
{
    return CreateExceptionWithArguments(category, code, Arguments{argument});
}

DataSyncException ExceptionFactory::CreateExceptionWithTwoArguments(
    uint32_t category, int code, const TString &first, const TString &second) const
{
    return CreateExceptionWithArguments(category, code, Arguments{first, second});
}

DataSyncWebResponseException ExceptionFactory::CreateDataSyncWebResponseException(uint32_t category, int code,
    const TString &a1, const TString &a2, const TString &a3, const TString &a4, const TString &a5,
    const TString &a6) const
{
    // Six texts stay under the catalogue's limit of eight arguments.
    return CreateDataSyncWebResponseException(category, code, Arguments{a1, a2, a3, a4, a5, a6});
}

void ExceptionFactory::ThrowClientIsNotFoundException(const TString &argument) const
{
    // Category 3, message code 4. Throwing the returned object keeps its concrete type, so a
    // handler can catch this class alone.
    throw CreateClientIsNotFoundException(3, 4, argument);
}

ClientIsUnauthorizedException ExceptionFactory::CreateClientIsUnauthorizedException(const TString &argument) const
{
    // Category 5, message code 6. The three arguments select the category-and-code overload, so
    // this does not call itself.
    return CreateClientIsUnauthorizedException(5, 6, argument);
}

void ExceptionFactory::ThrowClientNameConflictException(const TString &argument) const
{
    throw CreateClientNameConflictException(6, 7, argument);
}

DataSourceConnectionException ExceptionFactory::CreateDataSourceConnectionException(
    const TString &dataSourceUri, const TString &errorText) const
{
    // The address comes first and the error second, matching the order in which the text's "%s"
    // marks are filled.
    return CreateDataSourceConnectionException(8, 81, dataSourceUri, errorText);
}

DataSyncConnectionException ExceptionFactory::CreateDataSyncConnectionException(
    uint32_t transportErrorCode, const TString &errorText) const
{
    // Only errorText is offered to the message and the log line; the transport code travels in the
    // exception alone, and a handler must read it with GetTransportErrorCode.
    DataSyncConnectionException exception = CreateDataSyncConnectionException(11, 85, errorText);
    exception.SetTransportErrorCode(transportErrorCode);
    return exception;
}

DataSyncWebException ExceptionFactory::CreateDataSyncWebException(
    uint32_t transportErrorCode, const TString &errorText) const
{
    // Built like the connection exception, but with category 16 and code 103, and as a distinct
    // type that a handler for DataSyncConnectionException does not catch.
    DataSyncWebException exception = CreateDataSyncWebException(16, 103, errorText);
    exception.SetTransportErrorCode(transportErrorCode);
    return exception;
}

DataSyncWebResponseException ExceptionFactory::CreateDataSyncWebResponseException(
    const DataSyncWebResponseException::Uuid &requestId, const TString &responseId, uint32_t responseCode,
    const TString &errorId, const TString &errorMessage, const TString &stackTrace) const
{
    // Eight arguments select the overload with six texts. Their order is fixed by the catalogue
    // text: request id, response id, response code, error id, message, stack trace. A response
    // code of 404 is passed as the text "404".
    DataSyncWebResponseException exception = CreateDataSyncWebResponseException(29, 108, UuidBytesToTString(requestId),
        responseId, TString::number(responseCode), errorId, errorMessage, stackTrace);
    // The same values are kept in their own fields so that handlers need not parse the message.
    // The error message has no field of its own and can be found only within the text.
    exception.SetRequestId(requestId);
    exception.SetResponseId(responseId);
    exception.SetResponseCode(responseCode);
    exception.SetErrorId(errorId);
    exception.SetStackTrace(stackTrace);
    return exception;
}

SecureStorageException ExceptionFactory::CreateSecureStorageException(int code, const TString &argument) const
{
    // The category is always 0, the number the catalogue also uses for its own failures, so tell
    // them apart by class and not by category.
    return CreateSecureStorageException(0, code, argument);
}

DataSourceRefreshException ExceptionFactory::CreateDataSourceRefreshException(
    const TString &dataSourceUri, const TString &errorText, std::shared_ptr<DataSourceRefreshError> refreshError) const
{
    // The refresh error takes no part in the text or the log line. It is attached afterwards and
    // may be null.
    DataSourceRefreshException exception = CreateDataSourceRefreshException(15, 110, dataSourceUri, errorText);
    exception.SetRefreshError(std::move(refreshError));
    return exception;
}

DataSyncExceptionFactorySingleton *DataSyncExceptionFactorySingleton::GetInstance()
{
    // The usual path takes no lock: once the factory is published, the acquire load sees it fully
    // constructed.
    DataSyncExceptionFactorySingleton *instance = s_factory.load(std::memory_order_acquire);
    if (instance)
        return instance;
    std::lock_guard<std::recursive_mutex> lock(ExceptionCreationMutex());
    // Checked again under the lock so that two threads arriving together create one factory.
    instance = s_factory.load(std::memory_order_relaxed);
    if (!instance) {
        // Lives until the process ends, like the catalogue it reads.
        instance = new DataSyncExceptionFactorySingleton();
        // Stored only after construction has finished; if the constructor throws, the pointer
        // stays null and the next call tries again.
        s_factory.store(instance, std::memory_order_release);
    }
    return instance;
}

} // namespace VizoRuze
