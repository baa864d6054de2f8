/*
 * Pumps rows one at a time from a source into a sink.
 */
#include "platform/cordatamodel/TupleSink.h"

#include "platform/cordatamodel/TupleSource.h"

void TupleSink::Pull(RefCntPtr<TupleSource> source)
{
    COR_CHECK(source);
    // An empty source still reaches Finish.
    while (source->HasMoreTuples()) {
        RefCntPtr<Tuple> tuple = source->NextTuple();
        COR_CHECK(tuple);
        AddTuple(std::move(tuple));
    }
    Finish();
}
