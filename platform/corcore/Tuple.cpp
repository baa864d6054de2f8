#include "platform/corcore/Tuple.h"

#include "platform/corsys/CorvaneException.h"

#include <new>

namespace {

// The values follow the tuple in its block, aligned as a DataValue must be.
constexpr std::size_t kValuesOffset =
    (sizeof(Tuple) + alignof(DataValue) - 1) / alignof(DataValue) * alignof(DataValue);

} // namespace

Tuple::Tuple(std::vector<DataValue> values)
{
    if (values.empty())
        return;
    m_values = static_cast<DataValue *>(::operator new(values.size() * sizeof(DataValue)));
    for (DataValue &value : values) {
        ::new (m_values + m_count) DataValue(std::move(value));
        ++m_count;
    }
}

Tuple::~Tuple()
{
    for (std::size_t index = 0; index < m_count; ++index)
        m_values[index].~DataValue();
    if (!m_inBlock)
        ::operator delete(m_values);
}

const DataValue &Tuple::GetDataValue(size_t column) const
{
    COR_CHECK(column < m_count);
    return m_values[column];
}

TupleBuilder::TupleBuilder(std::size_t valueCount) : m_valueCount(valueCount)
{
    void *block = ::operator new(kValuesOffset + valueCount * sizeof(DataValue));
    Tuple *tuple = ::new (block) Tuple(Tuple::InBlock{});
    tuple->m_values = reinterpret_cast<DataValue *>(static_cast<unsigned char *>(block) + kValuesOffset);
    // From here the tuple frees its block and the values made so far, should a value fail.
    m_tuple = RefCntPtr<Tuple>(tuple);
}

TupleBuilder::TupleBuilder(RefCntPtr<Tuple> &&last, std::size_t valueCount)
{
    if (last && last->m_inBlock && last->m_count == valueCount && last->GetRefCount() == 1) {
        m_tuple = std::move(last);
        m_valueCount = valueCount;
        m_refilled = 0;
        return;
    }
    last.reset();
    *this = TupleBuilder(valueCount);
}

void *TupleBuilder::NextSlot() const
{
    COR_CHECK(m_tuple && m_refilled == SIZE_MAX && m_tuple->m_count < m_valueCount);
    return m_tuple->m_values + m_tuple->m_count;
}

DataValue &TupleBuilder::NextNew()
{
    // A refill past its values fails here too.
    Emplace();
    return m_tuple->m_values[m_tuple->m_count - 1];
}

RefCntPtr<Tuple> TupleBuilder::Finish()
{
    COR_CHECK(m_tuple && (m_refilled == SIZE_MAX ? m_tuple->m_count : m_refilled) == m_valueCount);
    return std::move(m_tuple);
}
