#pragma once

#include "platform/corcore/Tuple.h"
#include "platform/corsys/RefCntObject.h"

class TupleSource;

// A receiver of rows: AddTuple for each row in order, then Finish once at the end of the input.
class TupleSink : public RefCntObject
{
public:
    ~TupleSink() override = default;

    virtual void AddTuple(RefCntPtr<Tuple> tuple) = 0;
    virtual void Finish() = 0;
    // Moves every tuple of the source into this sink, in order, then calls Finish. A failure of
    // the source or of AddTuple propagates and Finish is not called: a cut input is never
    // finished as if it were whole. A null source, or a null tuple from the source, raises the
    // logic exception.
    virtual void Pull(RefCntPtr<TupleSource> source);
};
