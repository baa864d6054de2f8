// Result rows fetched in chunks from the stand-in client library: chunk sizes and the fall-back
// when the arrays cannot be had, the end of the rows, typed values, blank trimming and the fetch
// errors.
#include "connectors/oracle/ORAResults.h"
#include "connectors/oracle/OCIArray.h"
#include "connectors/oracle/ORASession.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/connectors/oracle/FakeOci.h"

#include <gtest/gtest.h>

#include <new>

namespace oci_fetch_test {

using OCIWrapper::ORAResults;
using OCIWrapper::ORASession;

class OciFetch : public CorTest::OciFixture
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the log-on already calls the client library.
        OciFixture::SetUp();
        m_session = ORASession::Logon(u"orcl", u"scott", u"tiger");
    }
    void TearDown() override
    {
        // A null hook ends a test's replacement allocator, so that a failing one cannot reach the
        // next test.
        OCIWrapper::SetArrayAllocatorForTesting(nullptr);
        m_session.reset();
        OciFixture::TearDown();
    }
    // The false marks the statement as a query and not a command. No row is fetched yet: the first
    // call of Next does that. The query object is a temporary here, so the results have to work
    // without the caller holding it.
    RefCntPtr<ORAResults> Run(const char16_t *sql) { return m_session->Prepare(sql, false)->Execute(); }
    void SetChunkSetting(unsigned rows)
    {
        TSettings::SetUintValue(SettingsGroup::kConnectors, OracleConstants::fetchRowChunkSize, rows);
    }
    // The rows 0 .. count-1 as their decimal texts.
    void NumberRows(const char *sql, int count, FakeOCI_QueryOptions options = {})
    {
        m_texts.clear();
        for (int row = 0; row < count; ++row)
            m_texts.push_back(std::to_string(row));
        std::vector<const char *> cells;
        // Pointers are taken only after the last push_back. A growing vector moves its strings,
        // and a short text stored inside the string object would move with it.
        for (const std::string &text : m_texts)
            cells.push_back(text.c_str());
        m_fake.Query(sql, {CorTest::NumberColumn("N", 9)}, cells, options);
    }

    RefCntPtr<ORASession> m_session;
    std::vector<std::string> m_texts;
};

// One row more than the default chunk of 10000: the first fetch brings rows 0 to 9999, the second
// brings row 10000 and the end of the data.
TEST_F(OciFetch, TenThousandAndOneRowsFetchTwiceAndStop)
{
    NumberRows("SELECT N FROM BIG", 10001);
    RefCntPtr<ORAResults> results = Run(u"SELECT N FROM BIG");
    EXPECT_EQ(results->GetChunkSize(), 10000u);
    EXPECT_EQ(m_fake.LastValue("prefetch"), 10000u);
    int rows = 0;
    while (results->Next()) {
        EXPECT_EQ(results->GetDouble(0), static_cast<double>(rows));
        ++rows;
    }
    EXPECT_EQ(rows, 10001);
    EXPECT_EQ(m_fake.CallCount("OCIStmtFetch2"), 2);
    // The end is remembered: asking again gives false without a third call to the library, which
    // the unchanged count below proves.
    EXPECT_FALSE(results->Next());
    EXPECT_EQ(m_fake.CallCount("OCIStmtFetch2"), 2);
    EXPECT_NE(Log().find("OCIWrapper::ORAResults::ORAResults m_numRowsChunk: 10000."), std::string::npos);
}

// An empty result costs one fetch, and the second Next must not start another.
TEST_F(OciFetch, NoRowsEndsAtTheFirstFetch)
{
    NumberRows("SELECT N FROM EMPTY", 0);
    RefCntPtr<ORAResults> results = Run(u"SELECT N FROM EMPTY");
    EXPECT_FALSE(results->Next());
    EXPECT_FALSE(results->Next());
    EXPECT_EQ(m_fake.CallCount("OCIStmtFetch2"), 1);
}

TEST_F(OciFetch, TheSettingComesFirst)
{
    SetChunkSetting(500);
    NumberRows("SELECT N FROM T", 3);
    RefCntPtr<ORAResults> results = Run(u"SELECT N FROM T");
    EXPECT_EQ(results->GetChunkSize(), 500u);
    // The fetch size reaches the library only with a fetch, so Next has to run before fetchRows is
    // looked at.
    ASSERT_TRUE(results->Next());
    EXPECT_EQ(m_fake.LastValue("fetchRows"), 500u);
}

TEST_F(OciFetch, ArraysThatCannotBeHadFallBackToSmallerChunks)
{
    OCIWrapper::SetArrayAllocatorForTesting([](std::uint64_t elementSize, std::uint64_t count) -> void * {
        // Only the default size is refused. The retry with 100 rows goes to the ordinary allocator
        // and succeeds.
        if (count == 10000)
            throw std::bad_alloc();
        return OCIWrapper::DefaultAllocateArray(elementSize, count);
    });
    NumberRows("SELECT N FROM T", 150);
    RefCntPtr<ORAResults> results = Run(u"SELECT N FROM T");
    EXPECT_EQ(results->GetChunkSize(), 100u);
    int rows = 0;
    while (results->Next())
        ++rows;
    // With the smaller chunk the 150 rows need two fetches, 100 and then 50, and none may be lost
    // between them.
    EXPECT_EQ(rows, 150);
    EXPECT_EQ(m_fake.LastValue("fetchRows"), 100u);
    const std::string log = Log();
    const std::size_t outOfMemory =
        log.find("OCIWrapper::ORAResults::ORAResults Out of memory when allocating [10000] row(s).");
    const std::size_t retry = log.find("OCIWrapper::ORAResults::ORAResults Trying again with [100] row(s).");
    const std::size_t chosen = log.find("OCIWrapper::ORAResults::ORAResults m_numRowsChunk: 100.");
    ASSERT_NE(outOfMemory, std::string::npos) << log;
    ASSERT_NE(retry, std::string::npos);
    ASSERT_NE(chosen, std::string::npos);
    // The positions in the log prove the order: the failure, then the retry, then the size that
    // was settled on.
    EXPECT_LT(outOfMemory, retry);
    EXPECT_LT(retry, chosen);
}

TEST_F(OciFetch, AChunkSettingBeyondMemoryFallsBackLikeAFailedAllocation)
{
    // This is the largest 32-bit value. At 8 bytes for a double, one column alone would need about
    // 32 GiB. No failing allocator is installed, so the refusal comes from the ordinary path, and
    // the next size tried is the default 10000.
    SetChunkSetting(4294967295u);
    NumberRows("SELECT N FROM T", 2);
    RefCntPtr<ORAResults> results = Run(u"SELECT N FROM T");
    EXPECT_EQ(results->GetChunkSize(), 10000u);
    EXPECT_NE(Log().find("Out of memory when allocating [4294967295] row(s)."), std::string::npos);
}

TEST_F(OciFetch, EverySizeFailingReachesTheCaller)
{
    // When even a single row cannot be had there is nothing smaller to try, so bad_alloc leaves
    // Execute, after the failure for 1 row has been logged.
    OCIWrapper::SetArrayAllocatorForTesting([](std::uint64_t, std::uint64_t) -> void * { throw std::bad_alloc(); });
    NumberRows("SELECT N FROM T", 2);
    EXPECT_THROW(Run(u"SELECT N FROM T"), std::bad_alloc);
    EXPECT_NE(Log().find("Out of memory when allocating [1] row(s)."), std::string::npos);
}

// A column of an unsupported type is left out of the results and raises no error, so this list
// ends up empty.
TEST_F(OciFetch, ALobOnlySelectListHasNoColumns)
{
    m_fake.Query("SELECT DOC FROM T", {CorTest::TypedColumn("DOC", SQLT_CLOB, 4000)}, {"text"});
    RefCntPtr<ORAResults> results = Run(u"SELECT DOC FROM T");
    EXPECT_TRUE(results->GetColumns().empty());
}

// Blanks are cut only from a value that fills its column's declared width, whether the type is
// fixed or variable. "ab " has 3 of 5 characters in V5 and keeps its blank, while "abc  " has all
// 5 and becomes "abc".
TEST_F(OciFetch, FullWidthTextsLoseTheirTrailingBlanks)
{
    m_fake.Query("SELECT C5, V5, C3 FROM T",
        {CorTest::TextColumn("C5", 5, SQLT_AFC), CorTest::TextColumn("V5", 5, SQLT_CHR),
            CorTest::TextColumn("C3", 3, SQLT_AFC)},
        {"ab   ", "ab ", "   ", "abcde", "abc  ", nullptr});
    RefCntPtr<ORAResults> results = Run(u"SELECT C5, V5, C3 FROM T");
    ASSERT_TRUE(results->Next());
    EXPECT_EQ(TString(results->GetString(0)), TString(u"ab"));
    EXPECT_EQ(TString(results->GetString(1)), TString(u"ab "));
    // A value of blanks only becomes an empty text. The null in the next row is told apart from it
    // by IsNull.
    EXPECT_EQ(TString(results->GetString(2)), TString());
    ASSERT_TRUE(results->Next());
    EXPECT_EQ(TString(results->GetString(0)), TString(u"abcde"));
    EXPECT_EQ(TString(results->GetString(1)), TString(u"abc"));
    EXPECT_TRUE(results->IsNull(2));
    EXPECT_FALSE(results->IsTruncated(2));
    EXPECT_FALSE(results->Next());
}

// The values are picked to break a wrong accessor: 4000000000 does not fit a signed 32-bit
// integer, and 9007199254740993 is 2^53 + 1, which a double cannot hold. BIG has 19 digits and is
// therefore read as text.
TEST_F(OciFetch, TypedValuesReadThroughTheirAccessors)
{
    m_fake.Query("SELECT * FROM TYPED",
        {CorTest::TypedColumn("I", SQLT_INT, 4), CorTest::TypedColumn("U", SQLT_UIN, 4),
            CorTest::NumberColumn("BIG", 19), CorTest::TypedColumn("D", SQLT_DAT, 7),
            CorTest::TypedColumn("TS", SQLT_TIMESTAMP, 11), CorTest::TypedColumn("YM", SQLT_INTERVAL_YM, 5),
            CorTest::TypedColumn("DS", SQLT_INTERVAL_DS, 11)},
        {"-7", "4000000000", "9007199254740993", "2024-02-29 13:14:15", "2023-12-31 23:59:58.123456789", "2-3",
            "4 05:06:07.5"});
    RefCntPtr<ORAResults> results = Run(u"SELECT * FROM TYPED");
    ASSERT_TRUE(results->Next());
    EXPECT_EQ(results->GetInt(0), -7);
    EXPECT_EQ(results->GetUInt(1), 4000000000u);
    EXPECT_EQ(TString(results->GetString(2)), TString(u"9007199254740993"));
    sb2 year = 0;
    ub1 month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // A date lies in the array as a plain OCIDate and is read without a session, whereas the
    // timestamp and the intervals below are read through m_session.
    const OCIDate date = *static_cast<const OCIDate *>(results->GetValuePtr(3));
    ORASession::DateGetDate(date, year, month, day);
    ORASession::DateGetTime(date, hour, minute, second);
    EXPECT_EQ(std::vector<int>({year, month, day, hour, minute, second}), std::vector<int>({2024, 2, 29, 13, 14, 15}));
    ub4 fraction = 0;
    m_session->DateTimeGetDate(results->GetDateTime(4), year, month, day);
    m_session->DateTimeGetTime(results->GetDateTime(4), hour, minute, second, fraction);
    EXPECT_EQ(std::vector<long long>({year, month, day, hour, minute, second, fraction}),
        std::vector<long long>({2023, 12, 31, 23, 59, 58, 123456789}));
    sb4 years = 0, months = 0, days = 0, hours = 0, minutes = 0, seconds = 0, fractions = 0;
    m_session->IntervalGetYearMonth(results->GetInterval(5), years, months);
    m_session->IntervalGetDaySecond(results->GetInterval(6), days, hours, minutes, seconds, fractions);
    EXPECT_EQ(std::vector<int>({years, months, days, hours, minutes, seconds, fractions}),
        std::vector<int>({2, 3, 4, 5, 6, 7, 5}));
    // The select list has seven columns, 0 to 6, so 7 is the first index out of range.
    EXPECT_THROW(results->GetInt(7), LogicException);
}

// The cells run row by row: row 1 holds "toolong" in B and row 2 holds "longer" in A. Rows are
// counted from 0 within the chunk.
TEST_F(OciFetch, ATruncatedFetchNamesTheFirstTruncatedRowOfEachColumn)
{
    m_fake.Query("SELECT A, B FROM T", {CorTest::TextColumn("A", 3), CorTest::TextColumn("B", 3)},
        {"ok", "ok", "ok", "toolong", "longer", "ok"});
    RefCntPtr<ORAResults> results = Run(u"SELECT A, B FROM T");
    try {
        results->Next();
        FAIL() << "a truncated fetch passed";
    } catch (const DataSourceException &exception) {
        EXPECT_EQ(exception.GetType(), DataSourceExceptionTypes::kDataTruncated);
        ASSERT_EQ(exception.GetMessages().size(), 3u);
        // Native type 1 is SQLT_CHR and local type 5 is SQLT_STR.
        EXPECT_EQ(
            exception.GetMessages()[1], TString(u"Column A was truncated: its native type is 1 and its local type 5."));
    }
    const std::string log = Log();
    EXPECT_NE(
        log.find("Column \"A\" data was truncated.\nColumn native type is 1 and local type is 5"), std::string::npos);
    EXPECT_NE(log.find("Column \"A\" is first truncated in row 2 of the chunk."), std::string::npos) << log;
    EXPECT_NE(log.find("Column \"B\" is first truncated in row 1 of the chunk."), std::string::npos);
    // The expected size is that of the full value at two bytes a character: 7 characters of
    // "toolong" make 14, and 6 of "longer" make 12.
    EXPECT_NE(log.find("Binding expected size is 14"), std::string::npos);
    EXPECT_NE(log.find("Binding expected size is 12"), std::string::npos);
}

TEST_F(OciFetch, AConnectionLostMidFetchIsALinkFailure)
{
    FakeOCI_QueryOptions lost{};
    lost.fetchOra = 3113;
    // Row 150 lies in the second chunk of 100. That fetch fails as a whole, so the caller sees the
    // 100 rows of the first chunk and none of the second.
    lost.failAtRow = 150;
    SetChunkSetting(100);
    NumberRows("SELECT N FROM T", 300, lost);
    RefCntPtr<ORAResults> results = Run(u"SELECT N FROM T");
    int rows = 0;
    try {
        while (results->Next())
            ++rows;
        FAIL() << "the fetch ended quietly";
    } catch (const DataSourceException &exception) {
        EXPECT_EQ(exception.GetType(), DataSourceExceptionTypes::kLinkFailure);
    }
    EXPECT_EQ(rows, 100);
}

TEST_F(OciFetch, InvalidMultiByteCharactersStackTheirExplanation)
{
    FakeOCI_QueryOptions invalid{};
    invalid.fetchOra = 29275;
    m_fake.Query("SELECT A FROM T", {CorTest::TextColumn("A", 3)}, {"ok"}, invalid);
    RefCntPtr<ORAResults> results = Run(u"SELECT A FROM T");
    try {
        results->Next();
        FAIL();
    } catch (const DataSourceException &exception) {
        // The explanation is stacked behind the database's own message, so it is the second of the
        // two.
        ASSERT_EQ(exception.GetMessages().size(), 2u);
        EXPECT_NE(exception.GetMessages()[1].toUtf8().find("not valid in the character set"), std::string::npos);
    }
    EXPECT_NE(Log().find("A column in the data source contains invalid multi-byte characters"), std::string::npos);
}

TEST_F(OciFetch, MoreRowsReportedThanTheChunkHoldsIsAClearError)
{
    FakeOCI_QueryOptions over{};
    over.overReport = 1;
    SetChunkSetting(10);
    NumberRows("SELECT N FROM T", 20, over);
    RefCntPtr<ORAResults> results = Run(u"SELECT N FROM T");
    EXPECT_THROW(results->Next(), DataSourceException);
    // The failure also ends the results: a later Next gives false and does not go on with the rows
    // that remain.
    EXPECT_FALSE(results->Next());
}

} // namespace oci_fetch_test
