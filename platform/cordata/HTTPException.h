#pragma once

#include "platform/corsys/CorvaneException.h"

#include <string>

// A server that answered with a refusal: its HTTP status and the body it sent. The message names
// the status only; the body is the caller's to show or log, as it may be long.
class HTTPException : public CorvaneException
{
public:
    HTTPException(long status, std::string body);

    CorvaneException *Clone() const override { return new HTTPException(*this); }
    [[noreturn]] void Throw() const override { throw *this; }

    long GetStatus() const { return m_status; }
    const std::string &GetBody() const { return m_body; }
    // The body as text (UTF-8 read as the platform reads every reply).
    TString GetResult() const;

private:
    long m_status;
    std::string m_body;
};
