/*
 * Checks how a TupleSink pulls rows from a TupleSource: in order, with Finish once at the end, and
 * without Finish after a failure. ListSource hands out numbered rows and can fail at a chosen
 * position, while RecordingSink notes each row and the call to Finish in one list. Comparing that
 * list with the expected one checks the rows, their order and the place of Finish together.
 */
#include "platform/cordatamodel/TupleSink.h"
#include "platform/cordata/ProtocolTupleSource.h"
#include "platform/cordatamodel/DataSourceException.h"

#include <gtest/gtest.h>

namespace {

// Hands out its rows in order; fails at one position when asked to.
class ListSource : public ProtocolTupleSource
{
public:
    // The default SIZE_MAX is a position these short lists do not reach, so a source made without
    // the second argument does not fail.
    ListSource(std::vector<RefCntPtr<Tuple>> rows, size_t failAt = SIZE_MAX)
        : ProtocolTupleSource({MetadataRecord(MetadataRecordClass::Column, u"n", OLEDBType::DBTYPE_I8, DT_INTEGER)})
        , m_rows(std::move(rows))
        , m_failAt(failAt)
    { }
    bool HasMoreTuples() const override { return m_next < m_rows.size(); }
    RefCntPtr<Tuple> NextTuple() override
    {
        // The position is tested before the row is taken: with failAt 2, rows 0 and 1 are handed
        // out and the third call throws. The index is not checked here, so callers must ask
        // HasMoreTuples first.
        if (m_next == m_failAt)
            throw DataSourceException(u"the connection was lost");
        return m_rows[m_next++];
    }

private:
    std::vector<RefCntPtr<Tuple>> m_rows;
    size_t m_next = 0;
    size_t m_failAt;
};

// Records what it is given, in order, and where Finish came.
class RecordingSink : public TupleSink
{
public:
    void AddTuple(RefCntPtr<Tuple> tuple) override
    {
        // One recorded event means the first row is in, so the failure comes at the second row, in
        // the middle of the pull.
        if (failOnAdd && events.size() == 1)
            throw DataSourceException(u"insert failed");
        events.push_back(TString::number(static_cast<long long>(tuple->GetDataValue(0).GetInt())));
    }
    void Finish() override { events.push_back(u"finish"); }

    std::vector<TString> events;
    bool failOnAdd = false;
};

// A row's value is its position, starting at 0, so a missing, doubled or misplaced row can be seen
// in the recorded events.
std::vector<RefCntPtr<Tuple>> Numbered(int count)
{
    std::vector<RefCntPtr<Tuple>> rows;
    for (int number = 0; number < count; ++number)
        rows.push_back(RefCntPtr<Tuple>(new Tuple({DataValue(number)})));
    return rows;
}

TEST(PlatformTuplePull, MovesEveryTupleInOrderThenFinishes)
{
    RefCntPtr<RecordingSink> sink(new RecordingSink);
    sink->Pull(RefCntPtr<TupleSource>(new ListSource(Numbered(5))));
    const std::vector<TString> expected = {u"0", u"1", u"2", u"3", u"4", u"finish"};
    EXPECT_EQ(sink->events, expected);
}

TEST(PlatformTuplePull, EmptySourceStillFinishes)
{
    RefCntPtr<RecordingSink> sink(new RecordingSink);
    sink->Pull(RefCntPtr<TupleSource>(new ListSource({})));
    // Finish must come even without rows, so that an empty result is still completed.
    EXPECT_EQ(sink->events, std::vector<TString>{u"finish"});
}

TEST(PlatformTuplePull, FailureStopsWithoutFinishing)
{
    // A source that fails part way must not leave the sink committing the rows before the failure.
    RefCntPtr<RecordingSink> sink(new RecordingSink);
    EXPECT_THROW(sink->Pull(RefCntPtr<TupleSource>(new ListSource(Numbered(5), 2))), DataSourceException);
    EXPECT_EQ(sink->events, (std::vector<TString>{u"0", u"1"}));

    RefCntPtr<RecordingSink> failing(new RecordingSink);
    failing->failOnAdd = true;
    EXPECT_THROW(failing->Pull(RefCntPtr<TupleSource>(new ListSource(Numbered(5)))), DataSourceException);
    // The exception from AddTuple has to leave Pull as well: no third row is offered and "finish"
    // is not recorded.
    EXPECT_EQ(failing->events, std::vector<TString>{u"0"});

    // A null source is a mistake of the caller and not a failure of the data, so it has its own
    // exception type.
    EXPECT_THROW(sink->Pull(RefCntPtr<TupleSource>()), LogicException);
}

} // namespace
