#include "platform/corcore/Tuple.h"

const DataValue &Tuple::GetDataValue(size_t column) const
{
    COR_CHECK(column < m_values.size());
    return m_values[column];
}
