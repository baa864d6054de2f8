/*
 * Implements the base exception of the sync core and turns whatever exception is being handled
 * into text.
 */
#include "sync/core/DataSyncException.h"

#include "platform/corsys/CorvaneException.h"

#include <boost/thread/exceptions.hpp>

namespace VizoRuze {

TString DescribeCurrentException()
{
    try {
        // Rethrowing is what lets the handlers match the type; with no exception in flight it ends
        // the process. DataSyncException must stay ahead of its base std::exception.
        throw;
    } catch (const DataSyncException &exception) {
        return exception.GetMessage();
    } catch (const CorvaneException &exception) {
        return exception.GetConcatenatedMessages();
    } catch (const std::exception &exception) {
        return TString::fromUtf8(exception.what());
    } catch (const boost::thread_interrupted &) {
        return TString(u"the worker thread was interrupted");
    } catch (...) {
        return TString(u"an exception of unknown type");
    }
}

DataSyncException::DataSyncException(uint32_t category, const TString &message)
    : m_category(category), m_message(message)
{ }

DataSyncException::~DataSyncException() = default;

void DataSyncException::SetInnerException(const CorvaneException &inner)
{
    // The clone is held by a shared pointer, so copies of this exception share it.
    m_innerException.reset(inner.Clone());
}

} // namespace VizoRuze
