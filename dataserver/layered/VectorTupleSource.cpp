/*
 * Hands out rows from its own copy of the vector, sharing the tuples; m_next advances per row
 * until HasMoreTuples turns false.
 */
#include "dataserver/layered/VectorTupleSource.h"

#include "platform/corsys/CorvaneException.h"

VectorTupleSource::VectorTupleSource(
    const std::vector<MetadataRecord> &columns, const std::vector<RefCntPtr<Tuple>> &tuples)
    : ProtocolTupleSource(columns), m_tuples(tuples)
{ }

bool VectorTupleSource::HasMoreTuples() const
{
    return m_next < m_tuples.size();
}

RefCntPtr<Tuple> VectorTupleSource::NextTuple()
{
    COR_CHECK(m_next < m_tuples.size());
    return m_tuples[m_next++];
}
