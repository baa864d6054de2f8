/*
 * Reads the body of a refused Google request into a message and a list of single errors, and
 * raises them as one DataSourceException. Parsing happens once, in the constructor that takes a
 * body; the other constructor takes the parts ready-made. When thrown, ClassifyErrors picks the
 * type and may put its own messages first, then the summary's texts are appended and all are
 * joined by lines.
 */
#include "platform/cordata/GoogleErrorSummary.h"

#include "platform/corcore/JsonParse.h"
#include "platform/cordata/JSONPathWrapper.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corsys/StringHelpers.h"

#include <boost/json.hpp>

#include <algorithm>

namespace {

// A refusal's body is quoted only this far: it is the service's, but may be long.
constexpr std::size_t kQuotedBodyChars = 200;

// A missing member and one that is not a string both give the empty text, so callers test only for
// emptiness.
TString MemberText(const boost::json::object &object, std::string_view name)
{
    const boost::json::value *member = object.if_contains(name);
    if (!member || !member->is_string())
        return TString();
    return TString::fromUtf8(std::string_view(member->as_string().data(), member->as_string().size()));
}

// A value that is not an object still yields an entry, with all three texts empty.
GoogleErrorSummary::NativeError ReadError(const boost::json::value &value)
{
    GoogleErrorSummary::NativeError error;
    if (const boost::json::object *object = value.if_object()) {
        error.reason = MemberText(*object, "reason");
        error.location = MemberText(*object, "location");
        error.message = MemberText(*object, "message");
    }
    return error;
}

} // namespace

GoogleErrorSummary::GoogleErrorSummary(TString oauthClient, uint32_t httpStatus, std::string_view body)
    : m_oauthClient(std::move(oauthClient)), m_httpStatus(httpStatus), m_retryable(false)
{
    // Fills m_message and m_errors in place, so it has to run after the initialisers have built
    // them.
    ParseErrorMessagesFromResponse(body, httpStatus, m_message, m_errors);
}

GoogleErrorSummary::GoogleErrorSummary(
    TString oauthClient, uint32_t httpStatus, TString message, std::vector<NativeError> errors, bool retryable)
    : m_oauthClient(std::move(oauthClient))
    , m_httpStatus(httpStatus)
    , m_message(std::move(message))
    , m_errors(std::move(errors))
    , m_retryable(retryable)
{ }

GoogleErrorSummary::~GoogleErrorSummary() = default;

int GoogleErrorSummary::ClassifyErrors(std::vector<TString> &) const
{
    return DataSourceExceptionTypes::kGeneral;
}

void GoogleErrorSummary::ConstructFinalErrorMessages(std::vector<TString> &messages) const
{
    // Skips empty texts and exact repeats. A message "Denied" with the errors "Denied" and "Quota"
    // adds just "Denied" and "Quota", in that order.
    const auto add = [&messages](const TString &text) {
        if (!text.isEmpty() && std::find(messages.begin(), messages.end(), text) == messages.end())
            messages.push_back(text);
    };
    add(m_message);
    for (const NativeError &error : m_errors)
        add(error.message);
}

void GoogleErrorSummary::ThrowDataSourceException() const
{
    std::vector<TString> messages;
    // Classification comes first, so a subclass's messages lead and the service's own follow
    // without repeating them.
    const int type = ClassifyErrors(messages);
    ConstructFinalErrorMessages(messages);
    throw DataSourceException(JoinString(messages, TString(u"\n")), type);
}

void GoogleErrorSummary::ParseErrorMessagesFromResponse(
    std::string_view body, uint32_t httpStatus, TString &message, std::vector<NativeError> &errors)
{
    message.clear();
    errors.clear();
    boost::json::object document;
    if (CorJson::TryParseBoundedObject(body, document)) {
        const boost::json::value *error = document.if_contains("error");
        if (error && error->is_object()) {
            // The message must be copied before the next line moves the document away, because
            // error points into it.
            message = MemberText(error->as_object(), "message");
            errors = ParseErrors(boost::json::value(std::move(document)), TString(u"error.errors"));
            return;
        }
        if (error && error->is_string()) {
            message = MemberText(document, "error_description");
            // The short error code stands in when the description is missing or empty; the error
            // list stays empty in this form.
            if (message.isEmpty())
                message = MemberText(document, "error");
            return;
        }
    }
    // A UTF-8 character takes at most four bytes, so 800 bytes are enough to fill 200 characters
    // without converting a long body whole. A body of 250 ASCII letters is quoted as its first 200
    // and "...".
    TString quoted = TString::fromUtf8(body.substr(0, std::min(body.size(), kQuotedBodyChars * 4)));
    if (quoted.size() > kQuotedBodyChars)
        quoted = quoted.left(kQuotedBodyChars) + u"...";
    // A blank body leaves the status sentence alone, as in "The service answered with HTTP status
    // 502."
    message = u"The service answered with HTTP status " + TString::number(httpStatus) + u"." +
        (quoted.trimmed().isEmpty() ? TString() : TString(u" ") + quoted);
}

std::vector<GoogleErrorSummary::NativeError> GoogleErrorSummary::ParseErrors(
    const boost::json::value &reply, const TString &path)
{
    std::vector<NativeError> errors;
    const JSONPathWrapper wrapper(path, false, TString(u"Error details"), false);
    const JsonPathOutputList found = wrapper.Read(reply);
    for (const boost::json::value *value : found)
        errors.push_back(ReadError(*value));
    return errors;
}
