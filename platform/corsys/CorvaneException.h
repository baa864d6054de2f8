#pragma once

#include "platform/corsys/TString.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>

// The platform's base exception: a stack of messages, the first one the main text.
class CorvaneException : public std::exception
{
public:
    CorvaneException() = default;
    explicit CorvaneException(const TString &message);
    ~CorvaneException() override = default;

    virtual CorvaneException *Clone() const { return new CorvaneException(*this); }
    [[noreturn]] virtual void Throw() const { throw *this; }
    // Every message in stack order, joined by a blank.
    virtual TString GetConcatenatedMessages() const;
    // The messages for a log line, each on its own line after the first.
    virtual TString CollateMessagesForLog() const;

    const char *what() const noexcept override;

    void StackMessage(const TString &message);
    void StackMessageFront(const TString &message);
    const std::vector<TString> &GetMessages() const { return m_messages; }
    TString GetMessage() const { return m_messages.empty() ? TString() : m_messages.front(); }

protected:
    std::vector<TString> m_messages;

private:
    mutable std::string m_what;
};

// A broken precondition: names the source file, the line and the failed expression.
class LogicException : public CorvaneException
{
public:
    LogicException(const TString &file, int line, const TString &expression);

    CorvaneException *Clone() const override { return new LogicException(*this); }
    [[noreturn]] void Throw() const override { throw *this; }

    const TString &GetFile() const { return m_file; }
    int GetLine() const { return m_line; }
    const TString &GetExpression() const { return m_expression; }

private:
    TString m_file;
    int m_line = 0;
    TString m_expression;
};

// A cancelled operation. byUser tells a cancel the user asked for from one the system made (a
// time limit, a shutdown).
class CorvaneCancelException : public CorvaneException
{
public:
    explicit CorvaneCancelException(
        const TString &message = TString(u"The operation was cancelled."), bool byUser = true);

    CorvaneException *Clone() const override { return new CorvaneCancelException(*this); }
    [[noreturn]] void Throw() const override { throw *this; }

    bool IsByUser() const { return m_byUser; }

private:
    bool m_byUser = true;
};

// An exhausted memory budget: raised in place of std::bad_alloc where a failure must reach the
// caller as a platform exception.
class CorvaneOutOfMemoryException : public CorvaneException
{
public:
    explicit CorvaneOutOfMemoryException(const TString &message = TString(u"Out of memory."));

    CorvaneException *Clone() const override { return new CorvaneOutOfMemoryException(*this); }
    [[noreturn]] void Throw() const override { throw *this; }
};

[[noreturn]] void ThrowLogicException(const TString &file, int line, const TString &expression);

// Inside a handler: raises a copy of the CorvaneException being handled with the message stacked
// after its own, so that the caller's context travels with the cause; any other exception goes on
// unchanged. Outside a handler it is the logic exception.
[[noreturn]] void StackExceptionAndRethrow(const TString &message);

// Raises the logic exception for a failed expression, naming the caller's file and line.
#define COR_CHECK(expression)                                                                                          \
    do {                                                                                                               \
        if (!(expression))                                                                                             \
            ::ThrowLogicException(TString(__FILE__), __LINE__, TString(u## #expression));                              \
    } while (false)
