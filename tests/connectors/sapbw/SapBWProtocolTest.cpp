/*
 * Exercises a protocol over the scripted cube: construction, metadata reads, cell properties,
 * extended queries and the last-modified time. Latches hold the provider at a chosen request, so
 * that cancellation and time-out happen at a known point and not by luck of timing. Afterwards the
 * tests look at what stays behind: cache status, unreleased rows, and a reference count of 1,
 * which means that no background task holds the protocol any more. Log capture starts before the
 * calls whose lines are counted.
 */
#include "connectors/sapbw/SapBWProtocol.h"

#include "connectors/sapbw/SapBWDialect.h"
#include "platform/corcore/CancelMgr.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/TupleSource.h"
#include "tests/connectors/frame/FrameTestConnectors.h"
#include "tests/connectors/sapbw/SapBWTestCube.h"

#include <chrono>
#include <thread>

namespace {

// The query names the same cell properties as the list below, in the same order, and the tests
// expect the values back in that order: the number first, then its format string.
const TString kSapBWCellQuery(u"SELECT {[Measures].[Revenue]} ON 0 FROM [SALES] CELL PROPERTIES VALUE, FORMAT_STRING");
const std::vector<TString> kSapBWCellProperties{TString(u"VALUE"), TString(u"FORMAT_STRING")};

using SapBWProtocolTest = SapBWTestCube;

// Waits for a state another thread reaches, at most ten seconds.
template<typename Condition>
bool SapBWEventually(Condition condition)
{
    // The steady clock keeps the limit right even if the system time is changed. The condition is
    // tested before the deadline, so a state already reached returns true without sleeping.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST_F(SapBWProtocolTest, ConstructsOverTheProvider)
{
    RefCntPtr<SapBWProtocol> protocol = Open();
    EXPECT_EQ(protocol->GetSessionID(), TString(u"xxx"));
    // The prefix is the session ID with an underscore appended.
    EXPECT_EQ(protocol->GetGUIDPrefix(), TString(u"xxx_"));
    EXPECT_EQ(protocol->GetCollation(), Collation(GetBinaryCollation()));
    EXPECT_EQ(protocol->GetDialect(), SapBWDialect::Singleton());
    EXPECT_EQ(protocol->GetHierarchiesStatus(), SapBWProtocol::MD_NotRead);
    std::vector<TString> catalogs;
    protocol->EnumerateDatabases(Attributes(), catalogs);
    EXPECT_EQ(catalogs.size(), 2u);
}

TEST_F(SapBWProtocolTest, ReadsOnATaskAndEmptiesTheCaches)
{
    RefCntPtr<SapBWProtocol> protocol = Open();
    // The list starts with a stale record to prove that the read replaces its content: appending
    // would give 14 records, not 13, and [old] would still be found.
    std::vector<MetadataRecord> records{MetadataRecord(MetadataRecordClass::Column, TString(u"old"), 0, DT_STRING)};
    protocol->ReadMetadata(Attributes(), records);
    EXPECT_EQ(records.size(), 13u);
    EXPECT_EQ(Find(records, u"[old]"), nullptr);
    EXPECT_EQ(protocol->GetHierarchiesStatus(), SapBWProtocol::MD_NotRead);
    EXPECT_EQ(protocol->GetLevelsStatus(), SapBWProtocol::MD_NotRead);
    EXPECT_TRUE(protocol->CachesEmpty());
    EXPECT_EQ(protocol->GetRefCount(), 1); // the task let go of the protocol
}

// Cancels a read at a fixed point: the latch stops it inside the levels request, the second thread
// signals the reading thread's token, and the same protocol must then be able to read again.
TEST_F(SapBWProtocolTest, CancelFromAnotherThreadLeavesNothingCached)
{
    RefCntPtr<SapBWProtocol> protocol = Open();
    CancelMgr::InitThread();
    // The token belongs to the thread that reads, so it is fetched here and not inside the
    // canceller, where the current thread would be another one.
    RefCntPtr<TCancelEvent> token = CancelMgr::GetCancelEvent();
    auto latch = std::make_shared<OdboTest::Latch>();
    m_provider.HoldRowset(u"MDSCHEMA_LEVELS", latch);
    std::thread canceller([&] {
        // The order matters: waiting first makes sure the read has reached the held rowset, and
        // signalling before opening makes sure the cancellation is already set when the read moves
        // on.
        latch->WaitForWaiter();
        token->Signal();
        latch->Open();
    });
    EXPECT_THROW(Read(*protocol), CorvaneCancelException);
    // Joined before the checks below, and before the token and latch that the thread captured by
    // reference go out of scope.
    canceller.join();
    EXPECT_EQ(protocol->GetHierarchiesStatus(), SapBWProtocol::MD_NotRead);
    EXPECT_EQ(protocol->GetLevelsStatus(), SapBWProtocol::MD_NotRead);
    EXPECT_TRUE(protocol->CachesEmpty());
    // Zero outstanding rows means that row handles fetched before the cancellation were given back
    // to the provider.
    EXPECT_EQ(m_provider.OutstandingRows(), 0);

    // A token left signalled would cancel the next read too, and the null latch removes the hold
    // on the levels rowset.
    token->Reset();
    m_provider.HoldRowset(u"MDSCHEMA_LEVELS", nullptr);
    EXPECT_EQ(Read(*protocol).size(), 13u);
}

// A failure while rows are being fetched takes the same way out as a cancellation: caches emptied,
// status back to not read, and fetched rows released.
TEST_F(SapBWProtocolTest, ProviderFailureMidReadEndsTheRead)
{
    RefCntPtr<SapBWProtocol> protocol = Open();
    m_provider.FailGetNextRows(u"MDSCHEMA_LEVELS", 1);
    EXPECT_THROW(Read(*protocol), DataSourceException);
    EXPECT_TRUE(protocol->CachesEmpty());
    EXPECT_EQ(protocol->GetLevelsStatus(), SapBWProtocol::MD_NotRead);
    EXPECT_EQ(m_provider.OutstandingRows(), 0);
}

TEST_F(SapBWProtocolTest, CellPropertiesOnATaskWithBothLogLines)
{
    const FrameTest::PlatformLog log;
    RefCntPtr<SapBWProtocol> protocol = Open();
    const std::vector<DataValue> values =
        protocol->GetCellProperties(Attributes(), kSapBWCellQuery, DT_REAL, kSapBWCellProperties);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_DOUBLE_EQ(values[0].GetReal(), 1234.5);
    EXPECT_EQ(values[1].GetString(), TString(u"#,##0.00"));
    EXPECT_EQ(log.LinesWith("GetCellPropertiesTask: got 2 properties"), 1);
    EXPECT_EQ(log.LinesWith("   [Time] Getting cell properties took "), 1);
    // The ending is counted apart from the beginning because the measured time between them
    // varies.
    EXPECT_EQ(log.LinesWith(" sec."), 1);
}

TEST_F(SapBWProtocolTest, CellPropertiesWithTheMarkerRunWithoutATask)
{
    const FrameTest::PlatformLog log;
    RefCntPtr<SapBWProtocol> protocol = Open();
    // With the marker attribute present the values come back the same, but neither the timing line
    // nor the task's own line is logged.
    AttributeMap marked = Attributes();
    marked[SapBWProtocol::kTimeoutMarker] = u"5";
    const std::vector<DataValue> values =
        protocol->GetCellProperties(marked, kSapBWCellQuery, DT_REAL, kSapBWCellProperties);
    EXPECT_EQ(values.size(), 2u);
    EXPECT_EQ(log.LinesWith("[Time]"), 0);
    EXPECT_EQ(log.LinesWith("GetCellPropertiesTask"), 0);
}

// The held command outlasts the time-out of 1, so the call returns an empty list while the task is
// still running. The timing line is written all the same, since it belongs to the waiting side.
TEST_F(SapBWProtocolTest, CellPropertiesTimeOutWithoutReadingTheTask)
{
    const FrameTest::ScopedAppOptions options(
        std::map<TString, TString>{{TString(u"FormatStringQueryTimeout"), TString(u"1")}});
    const FrameTest::PlatformLog log;
    RefCntPtr<SapBWProtocol> protocol = Open();
    auto latch = std::make_shared<OdboTest::Latch>();
    m_provider.HoldCommands(latch);
    const std::vector<DataValue> values =
        protocol->GetCellProperties(Attributes(), kSapBWCellQuery, DT_REAL, kSapBWCellProperties);
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(log.LinesWith("GetCellPropertiesTask: got"), 0);
    EXPECT_EQ(log.LinesWith("   [Time] Getting cell properties took "), 1);
    EXPECT_GE(protocol->GetRefCount(), 2); // the late task still holds the protocol
    // Released only now, after the call has returned. The task then finishes on its own thread and
    // drops its reference at an unknown moment, so the count is polled; the result it brings late
    // must still not be logged.
    latch->Open();
    EXPECT_TRUE(SapBWEventually([&] { return protocol->GetRefCount() == 1; }));
    EXPECT_EQ(log.LinesWith("GetCellPropertiesTask: got"), 0);
}

// Column 17 has no type of its own, DT_UNKNOWN, because the type changes from row to row: text for
// ZUNKNOWN, a date for ZDATE, a real for ZLIMIT. Code that reads it has to ask the value for its
// type, not the column.
TEST_F(SapBWProtocolTest, VariablesKeepTheirOwnTypes)
{
    RefCntPtr<SapBWProtocol> protocol = Open();
    RefCntPtr<TupleSource> rows = protocol->ExtendedQuery(
        AttributeMap{{ProtocolQueryAttributes::attrQueryType, ProtocolQueryAttributes::valueQT_Variables},
            {DataConnectionAttrs::attrDatabase, u"BW"}, {DataConnectionAttrs::attrTablename, u"SALES"}});
    ASSERT_EQ(rows->GetColumnCount(), 20u);
    EXPECT_EQ(rows->GetColumnKey(8).GetFullValue(), TString(u"[STRING_DATA_TYPE]"));
    EXPECT_EQ(rows->GetColumnDataType(17), DT_UNKNOWN);
    EXPECT_EQ(rows->GetColumnRemoteType(7), OLEDBType::DBTYPE_UI2);
    struct Expected
    {
        const char16_t *name;
        DataType lowType;
    };
    const Expected expected[] = {
        {u"ZUNKNOWN", DT_STRING}, {u"ZDATE", DT_DATE}, {u"ZLIMIT", DT_REAL}, {u"ZTEXTDATE", DT_DATE}};
    std::vector<RefCntPtr<Tuple>> tuples;
    while (rows->HasMoreTuples())
        tuples.push_back(rows->NextTuple());
    ASSERT_EQ(tuples.size(), std::size(expected));
    for (size_t index = 0; index < tuples.size(); ++index) {
        // Adds the variable's name to a failure inside the loop, where the line number alone would
        // not tell the rows apart.
        SCOPED_TRACE(TString(expected[index].name).toUtf8());
        EXPECT_EQ(tuples[index]->GetDataValue(2).GetString(), TString(expected[index].name));
        EXPECT_EQ(tuples[index]->GetDataValue(17).GetDataType(), expected[index].lowType);
    }
    EXPECT_EQ(tuples[0]->GetDataValue(17).GetString(), TString(u"Q1"));
    EXPECT_EQ(tuples[1]->GetDataValue(17).GetDate(), DateTime(2024, 1, 31));
    // ZDATE has a value in column 17 alone, so column 18 is null; ZLIMIT fills both, with 42.5 and
    // 99.
    EXPECT_TRUE(tuples[1]->GetDataValue(18).IsNull());
    EXPECT_DOUBLE_EQ(tuples[2]->GetDataValue(17).GetReal(), 42.5);
    EXPECT_DOUBLE_EQ(tuples[2]->GetDataValue(18).GetReal(), 99.0);
    // Here the numeric type in column 7 is null and column 8 holds the type's name as text, yet
    // the value above still arrives as DT_DATE, so the name is enough to type it.
    EXPECT_EQ(tuples[3]->GetDataValue(8).GetString(), TString(u"DBTYPE_DBDATE"));
    EXPECT_TRUE(tuples[3]->GetDataValue(7).IsNull());
}

TEST_F(SapBWProtocolTest, MembersOfOneDimensionAndOtherQueriesToTheBase)
{
    RefCntPtr<SapBWProtocol> protocol = Open();
    RefCntPtr<TupleSource> rows = protocol->ExtendedQuery(
        AttributeMap{{ProtocolQueryAttributes::attrQueryType, ProtocolQueryAttributes::valueQT_Members},
            {ProtocolQueryAttributes::attrDimensionUniqueName, u"[0CUSTOMER]"}});
    ASSERT_EQ(rows->GetColumnCount(), 2u);
    std::vector<TString> members;
    while (rows->HasMoreTuples()) {
        RefCntPtr<Tuple> row = rows->NextTuple();
        // Joins both columns into "caption=unique name", so one comparison covers the pairing, the
        // row order and the restriction to the requested dimension.
        members.push_back(row->GetDataValue(0).GetString() + u"=" + row->GetDataValue(1).GetString());
    }
    EXPECT_EQ(members,
        (std::vector<TString>{
            TString(u"Customer 100=[0CUSTOMER].[C100]"), TString(u"Customer 200=[0CUSTOMER].[C200]")}));
    try {
        protocol->ExtendedQuery(AttributeMap{{ProtocolQueryAttributes::attrQueryType, u"enumerate-warehouses"}});
        FAIL() << "another query type was answered";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 5);
    }
}

TEST_F(SapBWProtocolTest, DataRefreshReconnectForcesANewTime)
{
    RefCntPtr<SapBWProtocol> protocol = Open();
    const DataValue created = protocol->GetLastModifiedDateTime();
    // Without the option, asking twice gives the same time.
    EXPECT_EQ(protocol->GetLastModifiedDateTime().GetDatetime(), created.GetDatetime());
    const FrameTest::ScopedAppOptions options(
        std::map<TString, TString>{{TString(u"DataRefreshReconnect"), TString(u"true")}});
    const FrameTest::PlatformLog log;
    const DateTime first = protocol->GetLastModifiedDateTime().GetDatetime();
    // Equality is allowed because the clock may not have advanced since the protocol was opened.
    EXPECT_FALSE(first < created.GetDatetime());
    // Two calls may fall within one clock step, so the call is repeated until the time moves. Each
    // repetition logs its own line, which is why the count below is at least 2: one for the first
    // call and one or more from here.
    EXPECT_TRUE(SapBWEventually([&] { return protocol->GetLastModifiedDateTime().GetDatetime() > first; }));
    EXPECT_GE(
        log.LinesWith("SAP BW protocol reconnection is being forced by the DataRefreshReconnect option value."), 2);
}

} // namespace
