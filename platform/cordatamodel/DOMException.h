#pragma once

#include "platform/corsys/CorvaneException.h"

// A document that does not parse, or parses into something the caller cannot use; the parser's
// errors are stacked onto it.
class DOMException : public CorvaneException
{
public:
    explicit DOMException(const TString &message);

    CorvaneException *Clone() const override { return new DOMException(*this); }
    [[noreturn]] void Throw() const override { throw *this; }
};
