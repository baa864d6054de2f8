#pragma once

#include "platform/corsys/CorvaneException.h"

// A query stopped by a cancel: another thread's Cancel on its link, or the cancel token of the
// thread that runs it. It is a CorvaneCancelException, so callers that stop on any cancel see it
// as one; those that care where it came from catch this type.
class QueryCancelledException : public CorvaneCancelException
{
public:
    explicit QueryCancelledException(const TString &message = TString(u"The query was cancelled."));

    CorvaneException *Clone() const override { return new QueryCancelledException(*this); }
    [[noreturn]] void Throw() const override { throw *this; }
};
