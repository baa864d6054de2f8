#pragma once

#include "platform/corsys/TString.h"

#include <boost/json/fwd.hpp>

#include <cstdint>
#include <string_view>
#include <vector>

class HTTPException;

// A failure that a Google API reported, as an HTTP refusal or inside a job's status: the status
// (0 for a job's), the top-level message and the single errors. A subclass chooses the exception
// type and the user's messages (ClassifyErrors); ThrowDataSourceException raises them.
class GoogleErrorSummary
{
public:
    struct NativeError
    {
        TString reason;
        TString location;
        TString message;
    };

    // From a refusal's body: a Google error document, else (no JSON, no "error") a message that
    // names the status. Not retryable.
    GoogleErrorSummary(TString oauthClient, uint32_t httpStatus, std::string_view body);
    GoogleErrorSummary(
        TString oauthClient, uint32_t httpStatus, TString message, std::vector<NativeError> errors, bool retryable);
    virtual ~GoogleErrorSummary();

    virtual bool IsAuthenticationError() const { return m_httpStatus == 401; }
    // The DataSourceException of ClassifyErrors' type, its messages completed and joined by lines.
    [[noreturn]] virtual void ThrowDataSourceException() const;
    virtual bool IsRetryable() const { return m_retryable; }
    // Fills the user's messages and returns the exception type; the platform's own: 4, no message.
    virtual int ClassifyErrors(std::vector<TString> &messages) const;

    const TString &GetOAuthClient() const { return m_oauthClient; }
    uint32_t GetHttpStatus() const { return m_httpStatus; }
    const TString &GetMessage() const { return m_message; }
    const std::vector<NativeError> &GetErrors() const { return m_errors; }

    // The message and errors of a Google error document ({"error": {"message", "errors"}}, or the
    // token endpoint's {"error", "error_description"}); for a body that is neither, a message that
    // names the status and quotes the body's start.
    static void ParseErrorMessagesFromResponse(
        std::string_view body, uint32_t httpStatus, TString &message, std::vector<NativeError> &errors);
    // The errors under a path of a reply ("status.errors", "status.errorResult", "error.errors"):
    // an array of error objects, or one object; nothing when absent.
    static std::vector<NativeError> ParseErrors(const boost::json::value &reply, const TString &path);

protected:
    // Adds the summary's message and each error's message that the list does not hold yet.
    void ConstructFinalErrorMessages(std::vector<TString> &messages) const;
    void SetRetryable(bool retryable) { m_retryable = retryable; }

private:
    TString m_oauthClient;
    uint32_t m_httpStatus;
    TString m_message;
    std::vector<NativeError> m_errors;
    bool m_retryable;
};
