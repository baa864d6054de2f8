#pragma once

#include "platform/corsys/CorvaneException.h"

// A request that could not reach its server: the host did not resolve, the connection was refused,
// or it broke while sending or receiving. The code is the transport's (libcurl's result).
class NetworkException : public CorvaneException
{
public:
    NetworkException(const TString &message, int code);

    CorvaneException *Clone() const override { return new NetworkException(*this); }
    [[noreturn]] void Throw() const override { throw *this; }

    int GetCode() const { return m_code; }

private:
    int m_code;
};
