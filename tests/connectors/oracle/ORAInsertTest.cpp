// Rows inserted in bound batches into the stand-in client library, which logs what each batch
// carried: batch sizes, values by external type, and the values a column cannot take.
#include "connectors/oracle/ORAInsert.h"
#include "connectors/oracle/ORASession.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/connectors/oracle/FakeOci.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <new>

namespace oci_insert_test {

using OCIWrapper::ORAColumnInfo;
using OCIWrapper::ORAInsert;
using OCIWrapper::ORASession;

// Feeds rows to an ORAInsert and reads back from the fake client library what each batch carried.
// The setters fill the current row, NextRow completes it, and a batch is sent when it is full or
// on Flush, so a test must flush before it looks at a partial batch. Column describes one target:
// rawType is the column's own type and bindType the form in which its values travel. Its index
// counts from 1, while the setters and BatchValue, which takes batch, row and column, count from
// 0.
ORAColumnInfo Column(ub4 index, const char16_t *name, ub2 rawType, ub2 bindType, ub2 length = 0, sb1 scale = 0)
{
    ORAColumnInfo column;
    column.Index = index;
    column.Name = name;
    column.rawType = rawType;
    column.bindType = bindType;
    column.length = length;
    column.scale = scale;
    return column;
}

class OciInsert : public CorTest::OciFixture
{
protected:
    void SetUp() override
    {
        OciFixture::SetUp();
        m_session = ORASession::Logon(u"orcl", u"scott", u"tiger");
    }
    void TearDown() override
    {
        // Members are destroyed only after TearDown, so the session is released here, while the
        // base fixture is still set up.
        m_session.reset();
        OciFixture::TearDown();
    }
    // The statement text stays the same whatever number of columns is passed; the columns alone
    // decide what a test can set.
    RefCntPtr<ORAInsert> Insert(const std::vector<ORAColumnInfo> &columns)
    {
        return RefCntPtr<ORAInsert>(new ORAInsert(columns, u"INSERT INTO T VALUES (:1, :2, :3)", m_session));
    }

    RefCntPtr<ORASession> m_session;
};

TEST_F(OciInsert, TwoHundredFiftyRowsTravelInBatchesOfOneHundred)
{
    RefCntPtr<ORAInsert> insert = Insert({Column(1, u"N", SQLT_INT, SQLT_INT)});
    EXPECT_EQ(insert->GetBatchSize(), 100u);
    // A flush with no pending row sends nothing, not an empty batch.
    insert->Flush();
    EXPECT_EQ(m_fake.BatchCount(), 0);
    for (int row = 0; row < 250; ++row) {
        insert->SetInt(0, row);
        insert->NextRow();
    }
    // The first 200 rows went out as two full batches without a flush; the other 50 are still
    // pending.
    EXPECT_EQ(m_fake.BatchCount(), 2);
    insert->Flush();
    // Asserted, because the checks below read batch 2.
    ASSERT_EQ(m_fake.BatchCount(), 3);
    EXPECT_EQ(m_fake.BatchRows(0), 100);
    EXPECT_EQ(m_fake.BatchRows(1), 100);
    EXPECT_EQ(m_fake.BatchRows(2), 50);
    // Row 49 of batch 2 is row 2 * 100 + 49 = 249 of the whole insert, which is also the value it
    // was given.
    EXPECT_EQ(m_fake.BatchValue(2, 49, 0), "249");
    EXPECT_EQ(insert->GetRowsPending(), 0u);
}

TEST_F(OciInsert, TheBatchSettingComesFirst)
{
    // Has to be set before the insert is constructed, which is when the batch size is settled.
    TSettings::SetUintValue(SettingsGroup::kConnectors, OracleConstants::exportRowChunkSize, 7);
    RefCntPtr<ORAInsert> insert = Insert({Column(1, u"N", SQLT_INT, SQLT_INT)});
    EXPECT_EQ(insert->GetBatchSize(), 7u);
}

TEST_F(OciInsert, ABatchSettingBeyondMemoryFailsBeforeAnyRow)
{
    TSettings::SetUintValue(SettingsGroup::kConnectors, OracleConstants::exportRowChunkSize, 4294967295u);
    // The buffers for a whole batch are allocated in the constructor, so a size that cannot be met
    // fails there and not midway through the rows.
    EXPECT_THROW(Insert({Column(1, u"N", SQLT_INT, SQLT_INT)}), std::bad_alloc);
    EXPECT_EQ(m_fake.BatchCount(), 0);
}

TEST_F(OciInsert, DatesKeepTheirTimeAndTimestampsTheirFraction)
{
    // The DATE column is bound as SQLT_ODT, which has no fraction, and the timestamp column as
    // itself.
    RefCntPtr<ORAInsert> insert =
        Insert({Column(1, u"D", SQLT_DAT, SQLT_ODT), Column(2, u"TS", SQLT_TIMESTAMP, SQLT_TIMESTAMP)});
    insert->SetDateTime(0, 2024, 2, 29, 13, 14, 15, 0);
    // The last argument is in nanoseconds, and all nine digits must arrive.
    insert->SetDateTime(1, 2023, 12, 31, 23, 59, 58, 123456789);
    insert->NextRow();
    // SetDate works on both column types and means midnight, so no time from the row before may
    // show through.
    insert->SetDate(0, 1999, 1, 2);
    insert->SetDate(1, 1999, 1, 2);
    insert->NextRow();
    insert->Flush();
    EXPECT_EQ(m_fake.BatchValue(0, 0, 0), "2024-02-29 13:14:15");
    EXPECT_EQ(m_fake.BatchValue(0, 0, 1), "2023-12-31 23:59:58.123456789");
    EXPECT_EQ(m_fake.BatchValue(0, 1, 0), "1999-01-02 00:00:00");
    EXPECT_EQ(m_fake.BatchValue(0, 1, 1), "1999-01-02 00:00:00.000000000");
}

TEST_F(OciInsert, SixtyFourBitIntegersArriveExactInNumberColumns)
{
    // 2^53 + 1 is the first positive integer a double cannot hold, so a detour through double
    // would give ...992 instead of ...993. The other two are the ends of the 64-bit range.
    const std::int64_t values[] = {(std::int64_t(1) << 53) + 1, std::numeric_limits<std::int64_t>::min(),
        std::numeric_limits<std::int64_t>::max()};
    // The NUMBER column is bound as text, which is what keeps each digit.
    RefCntPtr<ORAInsert> insert = Insert({Column(1, u"BIG", SQLT_NUM, SQLT_STR, 22, 0)});
    for (std::int64_t value : values) {
        insert->SetInt(0, value);
        insert->NextRow();
    }
    insert->Flush();
    EXPECT_EQ(m_fake.BatchValue(0, 0, 0), "9007199254740993");
    EXPECT_EQ(m_fake.BatchValue(0, 1, 0), "-9223372036854775808");
    EXPECT_EQ(m_fake.BatchValue(0, 2, 0), "9223372036854775807");
}

TEST_F(OciInsert, DoublesTravelAsSeventeenDigitTextOrAsDoubles)
{
    RefCntPtr<ORAInsert> insert =
        Insert({Column(1, u"T", SQLT_NUM, SQLT_STR, 22, 0), Column(2, u"D", SQLT_BDOUBLE, SQLT_BDOUBLE)});
    // Seventeen significant digits are enough to read any double back unchanged, so 0.1 travels as
    // 0.10000000000000001. A value that needs fewer stays short, as -2.5 does below.
    insert->SetDouble(0, 0.1);
    // An integer set into a column bound as double is converted and not refused.
    insert->SetInt(1, 5000000000);
    insert->NextRow();
    insert->SetDouble(0, -2.5);
    // Infinity is valid for a binary double, whereas the next test shows a NUMBER column refusing
    // it.
    insert->SetDouble(1, std::numeric_limits<double>::infinity());
    insert->NextRow();
    insert->Flush();
    EXPECT_EQ(m_fake.BatchValue(0, 0, 0), "0.10000000000000001");
    EXPECT_EQ(m_fake.BatchValue(0, 0, 1), "5e+09");
    EXPECT_EQ(m_fake.BatchValue(0, 1, 0), "-2.5");
    EXPECT_EQ(m_fake.BatchValue(0, 1, 1), "inf");
}

TEST_F(OciInsert, ValuesAColumnCannotHoldAreRefusedAndLeaveTheRow)
{
    RefCntPtr<ORAInsert> insert = Insert({Column(1, u"NAME", SQLT_CHR, SQLT_STR, 5),
        Column(2, u"AMOUNT", SQLT_NUM, SQLT_STR, 22, 0), Column(3, u"ID", SQLT_INT, SQLT_INT)});
    // Fills the row with good values first, so that the end of the test can show that no refused
    // value replaced them.
    insert->SetString(0, u"abc");
    insert->SetInt(1, 42);
    insert->SetInt(2, 7);
    // Each case breaks one limit: six characters go into a length of 5, and 2^32 = 4294967296 goes
    // into a 32-bit integer. The text with a NUL is given with its length of 3, because a plain
    // literal would end at the NUL and be taken as "a".
    struct Case
    {
        const char *name;
        std::function<void()> set;
        int type; // -1: the type mismatch, which is no data-source failure
    } const cases[] = {
        {"LongText", [&] { insert->SetString(0, u"abcdef"); }, DataSourceExceptionTypes::kDataTruncated},
        {"TextWithNul", [&] { insert->SetString(0, std::u16string_view(u"a\0b", 3)); },
            DataSourceExceptionTypes::kDataTruncated},
        {"NaN", [&] { insert->SetDouble(1, std::nan("")); }, DataSourceExceptionTypes::kGeneral},
        {"Infinity", [&] { insert->SetDouble(1, -std::numeric_limits<double>::infinity()); },
            DataSourceExceptionTypes::kGeneral},
        {"ThirtyThreeBits", [&] { insert->SetInt(2, std::int64_t(1) << 32); }, -1},
        {"DateIntoText", [&] { insert->SetDate(0, 2020, 1, 1); }, -1},
        {"TextIntoInteger", [&] { insert->SetString(2, u"1"); }, -1},
    };
    for (const Case &entry : cases) {
        try {
            entry.set();
            // ADD_FAILURE does not return as FAIL would, so the remaining cases still run.
            ADD_FAILURE() << entry.name << " was taken";
        } catch (const DataSourceException &exception) {
            EXPECT_EQ(exception.GetType(), entry.type) << entry.name;
            // The message counts rows from 1, so the first row, still being filled, is row 1.
            EXPECT_NE(exception.GetMessage().toUtf8().find("row 1"), std::string::npos) << entry.name;
        } catch (const CorvaneException &exception) {
            // Reached by exceptions that are not data-source failures; a case that expected a
            // data-source type fails here.
            EXPECT_EQ(entry.type, -1) << entry.name;
            EXPECT_EQ(exception.GetMessage(), LookupTStr(355717160)) << entry.name;
        }
    }
    // The row is still usable after seven refusals and needs no setting again.
    insert->NextRow();
    insert->Flush();
    EXPECT_EQ(m_fake.BatchValue(0, 0, 0), "abc");
    EXPECT_EQ(m_fake.BatchValue(0, 0, 1), "42");
    EXPECT_EQ(m_fake.BatchValue(0, 0, 2), "7");
}

TEST_F(OciInsert, ANullThenAValueInOneColumn)
{
    RefCntPtr<ORAInsert> insert = Insert({Column(1, u"NAME", SQLT_CHR, SQLT_STR, 5)});
    insert->SetString(0, u"x");
    // The last call for a column wins: the null replaces the "x" set just before it in the same
    // row.
    insert->SetNull(0, true);
    insert->NextRow();
    // The null must not stick to the column, so the value in the next row has to arrive.
    insert->SetString(0, u"y");
    insert->NextRow();
    insert->Flush();
    EXPECT_EQ(m_fake.BatchValue(0, 0, 0), "<null>");
    EXPECT_EQ(m_fake.BatchValue(0, 1, 0), "y");
    EXPECT_EQ(m_fake.LastValue("bindMaxData"), 24u);
}

TEST_F(OciInsert, AnIntervalTakesNoDate)
{
    RefCntPtr<ORAInsert> insert = Insert({Column(1, u"I", SQLT_INTERVAL_DS, SQLT_INTERVAL_DS)});
    EXPECT_THROW(insert->SetDateTime(0, 2020, 1, 1, 0, 0, 0, 0), CorvaneException);
    // A column without a supported bind type is refused as soon as the insert is constructed, and
    // as a LogicException, whereas a wrong value fails only in its setter.
    EXPECT_THROW(Insert({Column(1, u"L", SQLT_CLOB, OCIWrapper::kUnsupportedBindType)}), LogicException);
}

} // namespace oci_insert_test
