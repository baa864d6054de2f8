/*
 * Implements a message stack that gathers context while an exception climbs. A message given at
 * construction starts the stack, and handlers add to either end. Both joining methods skip empty
 * messages, so no doubled separator appears. StackExceptionAndRethrow ties this together: it
 * clones the exception being handled, stacks the caller's message on the copy and throws that.
 */
#include "platform/corsys/CorvaneException.h"

#include "platform/corsys/TFormatString.h"

#include <exception>
#include <memory>

CorvaneException::CorvaneException(const TString &message)
{
    m_messages.push_back(message);
}

TString CorvaneException::GetConcatenatedMessages() const
{
    TString text;
    for (const TString &message : m_messages) {
        if (message.empty())
            continue;
        if (!text.empty())
            text.push_back(u' ');
        text.append(message);
    }
    return text;
}

TString CorvaneException::CollateMessagesForLog() const
{
    TString text;
    for (const TString &message : m_messages) {
        if (message.empty())
            continue;
        if (!text.empty())
            text.push_back(u'\n');
        text.append(message);
    }
    return text;
}

const char *CorvaneException::what() const noexcept
{
    try {
        // Kept in m_what so that the returned pointer outlives this call; the next what() replaces
        // it. Building the text may throw, which would end the process in a noexcept function,
        // hence the fixed text below.
        m_what = GetConcatenatedMessages().toUtf8();
        return m_what.c_str();
    } catch (...) {
        return "CorvaneException";
    }
}

void CorvaneException::StackMessage(const TString &message)
{
    m_messages.push_back(message);
}

void CorvaneException::StackMessageFront(const TString &message)
{
    // The inserted message becomes the main text that GetMessage returns.
    m_messages.insert(m_messages.begin(), message);
}

LogicException::LogicException(const TString &file, int line, const TString &expression)
    : CorvaneException(TFormatString(u"Logic error in %1, line %2: %3").arg(file).arg(line).arg(expression))
    , m_file(file)
    , m_line(line)
    , m_expression(expression)
{ }

CorvaneCancelException::CorvaneCancelException(const TString &message, bool byUser)
    : CorvaneException(message), m_byUser(byUser)
{ }

CorvaneOutOfMemoryException::CorvaneOutOfMemoryException(const TString &message) : CorvaneException(message)
{ }

void ThrowLogicException(const TString &file, int line, const TString &expression)
{
    throw LogicException(file, line, expression);
}

void StackExceptionAndRethrow(const TString &message)
{
    // A bare throw with no exception in flight would end the process through std::terminate.
    if (!std::current_exception())
        ThrowLogicException(TString(__FILE__), __LINE__, TString(u"std::current_exception()"));
    try {
        throw;
    } catch (const CorvaneException &exception) {
        // Clone and Throw are virtual, so the copy keeps its derived type, such as
        // CorvaneCancelException, for handlers further up.
        const std::unique_ptr<CorvaneException> stacked(exception.Clone());
        stacked->StackMessage(message);
        stacked->Throw();
    }
    // Every path above throws; the compiler cannot see it through the rethrow.
    __builtin_unreachable();
}
