#include "sync/core/DataSyncException.h"

#include "platform/corsys/CorvaneException.h"

namespace VizoRuze {

DataSyncException::DataSyncException(uint32_t category, const TString &message)
    : m_category(category), m_message(message)
{ }

DataSyncException::~DataSyncException() = default;

void DataSyncException::SetInnerException(const CorvaneException &inner)
{
    m_innerException.reset(inner.Clone());
}

} // namespace VizoRuze
