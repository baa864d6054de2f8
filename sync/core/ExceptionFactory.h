/*
 * Declares the one place where the sync core turns a failure into a typed exception. Callers reach
 * the shared factory through DataSyncExceptions() and choose a builder by class; the overloads of
 * one name differ in whether the caller supplies the category and code and in how the message
 * texts are passed. The resulting exception keeps the category and the finished text but not the
 * message code, so handlers tell failures apart by class, category and extra fields.
 */
#pragma once

#include "platform/corsys/TString.h"
#include "sync/core/DataSyncException.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class DataSourceException;

namespace VizoRuze {

// A forward declaration is enough for the pointer; code that calls through GetMessages() must
// include DataSyncMessages.h itself.
class IDataSyncMessages;

// Builds the sync core's exceptions from a category and a catalogue code. Each builder formats the
// catalogue text, writes it to the log as one error line and returns the exception for the caller to
// throw; only the Throw… builders throw themselves. An unknown code or a formatting failure raises
// the catalogue's own exception instead, with nothing logged.
class ExceptionFactory
{
public:
    using Arguments = std::vector<TString>;

    ExceptionFactory();
    ExceptionFactory(const ExceptionFactory &) = delete;
    ExceptionFactory &operator=(const ExceptionFactory &) = delete;
    virtual ~ExceptionFactory();

    // The plain base class, for failures without a class of their own. If the arguments are too
    // few for the text, the catalogue's exception of category 0 leaves this call instead.
    DataSyncException CreateExceptionWithArguments(uint32_t category, int code, const Arguments &arguments) const;
    DataSyncException CreateException(uint32_t category, int code) const;
    DataSyncException CreateExceptionWithArgument(uint32_t category, int code, const TString &argument) const;
    DataSyncException CreateExceptionWithTwoArguments(
        uint32_t category, int code, const TString &first, const TString &second) const;

    // In each pair below, the vector form does the work and the text form only packs its arguments
    // for it.
    ClientIsNotFoundException CreateClientIsNotFoundException(
        uint32_t category, int code, const Arguments &arguments) const;
    ClientIsNotFoundException CreateClientIsNotFoundException(
        uint32_t category, int code, const TString &argument) const;
    ClientIsUnauthorizedException CreateClientIsUnauthorizedException(
        uint32_t category, int code, const Arguments &arguments) const;
    ClientIsUnauthorizedException CreateClientIsUnauthorizedException(
        uint32_t category, int code, const TString &argument) const;
    ClientNameConflictException CreateClientNameConflictException(
        uint32_t category, int code, const Arguments &arguments) const;
    ClientNameConflictException CreateClientNameConflictException(
        uint32_t category, int code, const TString &argument) const;
    // Unlike the one-text classes, this one and DataSourceRefreshException take two texts, and
    // their order decides which "%s" each fills.
    DataSourceConnectionException CreateDataSourceConnectionException(
        uint32_t category, int code, const Arguments &arguments) const;
    DataSourceConnectionException CreateDataSourceConnectionException(
        uint32_t category, int code, const TString &first, const TString &second) const;
    // The forms that take a category and code leave the refresh error null; only the named builder
    // further down attaches one.
    DataSourceRefreshException CreateDataSourceRefreshException(
        uint32_t category, int code, const Arguments &arguments) const;
    DataSourceRefreshException CreateDataSourceRefreshException(
        uint32_t category, int code, const TString &first, const TString &second) const;
    DataSourceRefreshNotAllowedException CreateDataSourceRefreshNotAllowedException(
        uint32_t category, int code, const Arguments &arguments) const;
    DataSourceRefreshNotAllowedException CreateDataSourceRefreshNotAllowedException(
        uint32_t category, int code, const TString &argument) const;
    // Here and in the DataSyncWebException pair the transport code stays 0; use the named builders
    // when the code is known.
    DataSyncConnectionException CreateDataSyncConnectionException(
        uint32_t category, int code, const Arguments &arguments) const;
    DataSyncConnectionException CreateDataSyncConnectionException(
        uint32_t category, int code, const TString &argument) const;
    DataSyncWebException CreateDataSyncWebException(uint32_t category, int code, const Arguments &arguments) const;
    DataSyncWebException CreateDataSyncWebException(uint32_t category, int code, const TString &argument) const;
    DataSyncWebResponseException CreateDataSyncWebResponseException(
        uint32_t category, int code, const Arguments &arguments) const;
    // Fills the text only: the request id stays all zero, the response code 0, and the other
    // fields empty. The named builder sets them as well.
    DataSyncWebResponseException CreateDataSyncWebResponseException(uint32_t category, int code, const TString &a1,
        const TString &a2, const TString &a3, const TString &a4, const TString &a5, const TString &a6) const;
    SecureStorageException CreateSecureStorageException(uint32_t category, int code, const Arguments &arguments) const;
    SecureStorageException CreateSecureStorageException(uint32_t category, int code, const TString &argument) const;

    // Named builders with their fixed category and code.
    [[noreturn]] void ThrowClientIsNotFoundException(const TString &argument) const;
    // Returns the exception although its neighbours throw, so the caller has to write the throw;
    // dropping the result leaves nothing but the log line.
    ClientIsUnauthorizedException CreateClientIsUnauthorizedException(const TString &argument) const;
    [[noreturn]] void ThrowClientNameConflictException(const TString &argument) const;
    // Category 8, message code 81.
    DataSourceConnectionException CreateDataSourceConnectionException(
        const TString &dataSourceUri, const TString &errorText) const;
    // Category 11, message code 85. The transport code is stored as given, without being checked
    // or translated.
    DataSyncConnectionException CreateDataSyncConnectionException(
        uint32_t transportErrorCode, const TString &errorText) const;
    DataSyncWebException CreateDataSyncWebException(uint32_t transportErrorCode, const TString &errorText) const;
    // Category 29, message code 108. Takes the raw 16 bytes of the request id and makes the
    // textual form for the message itself.
    DataSyncWebResponseException CreateDataSyncWebResponseException(const DataSyncWebResponseException::Uuid &requestId,
        const TString &responseId, uint32_t responseCode, const TString &errorId, const TString &errorMessage,
        const TString &stackTrace) const;
    // The only named builder that leaves the message code to the caller. With two arguments this
    // overload is chosen; with three, the first is the category.
    SecureStorageException CreateSecureStorageException(int code, const TString &argument) const;
    // Category 15, message code 110. The exception shares ownership of refreshError, so the
    // details stay alive as long as any copy of the exception does.
    DataSourceRefreshException CreateDataSourceRefreshException(const TString &dataSourceUri, const TString &errorText,
        std::shared_ptr<DataSourceRefreshError> refreshError) const;

    // The catalogue the texts come from (the refresh error builders of sync/records read it too).
    const IDataSyncMessages *GetMessages() const { return m_messages; }

protected:
    // Formats the text and writes the one error line.
    TString FormatAndLog(int code, const Arguments &arguments) const;

private:
    // Not owned: it points to the process-wide catalogue, which is not deleted before the process
    // ends. It is set once in the constructor, so the const builders read it without a lock.
    const IDataSyncMessages *m_messages;
};

// The private constructor leaves GetInstance as the way to obtain this class. The base class can
// still be constructed separately, and such a factory reads the same catalogue.
class DataSyncExceptionFactorySingleton : public ExceptionFactory
{
public:
    // May be called from several threads at once, the first call included. The caller must not
    // delete the result.
    static DataSyncExceptionFactorySingleton *GetInstance();

private:
    DataSyncExceptionFactorySingleton() = default;
};

// The process's factory, for the files that raise through it.
inline const ExceptionFactory &DataSyncExceptions()
{
    // The dereference needs no null check, because GetInstance either returns a factory or throws.
    return *DataSyncExceptionFactorySingleton::GetInstance();
}

} // namespace VizoRuze
