/*
 * Decodes blocks of binary tuples into rows and serves them back first in, first out. AppendData
 * adds rows at the back of one queue, while HasMoreTuples and NextTuple drain it from the front,
 * so reading consumes the buffer and lowers the buffered count.
 */
#include "dataserver/server/ExtendableProtocolTupleSource.h"

#include "platform/corcore/Tuple.h"
#include "platform/cordata/BinaryTupleReader.h"
#include "platform/cordata/Message.h"
#include "platform/corsys/CorvaneException.h"

ExtendableProtocolTupleSource::ExtendableProtocolTupleSource(
    const std::vector<MetadataRecord> &columns, const TString &tableName)
    : ProtocolTupleSource(columns), m_tableName(tableName), m_reader(new BinaryTupleReader(columns)), m_columns(columns)
{ }

ExtendableProtocolTupleSource::~ExtendableProtocolTupleSource() = default;

void ExtendableProtocolTupleSource::AppendData(std::vector<unsigned char> data)
{
    const Message message(std::move(data));
    // The reader yields every row of a whole block or none, so a bad block leaves the buffer as it was.
    std::vector<RefCntPtr<Tuple>> rows;
    m_reader->ReadTuples(message, rows);
    m_tuples.insert(m_tuples.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
}

bool ExtendableProtocolTupleSource::HasMoreTuples() const
{
    return !m_tuples.empty();
}

RefCntPtr<Tuple> ExtendableProtocolTupleSource::NextTuple()
{
    // Callers must ask HasMoreTuples first: an empty queue has no front row to move out.
    COR_CHECK(!m_tuples.empty());
    RefCntPtr<Tuple> next = std::move(m_tuples.front());
    m_tuples.pop_front();
    return next;
}
