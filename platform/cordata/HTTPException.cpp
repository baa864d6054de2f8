/*
 * Builds the exception for a refused HTTP request: the message is formatted from the status, while
 * the body is stored unchanged and decoded only on request.
 */
#include "platform/cordata/HTTPException.h"

#include "platform/corsys/TFormatString.h"

HTTPException::HTTPException(long status, std::string body)
    : CorvaneException(TFormatString(TString(u"The server refused the request with HTTP status %1"))
                           .arg(static_cast<long long>(status)))
    , m_status(status)
    , m_body(std::move(body))
{ }

TString HTTPException::GetResult() const
{
    return TString::fromUtf8(m_body);
}
