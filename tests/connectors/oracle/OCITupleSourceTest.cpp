// The Oracle result rows as tuples over the stand-in client library: the column records of each
// raw type, the converters of every local and external type, values cut on the way reported and
// kept, the caller's columns reconciled with the result's, and an empty result.
#include "connectors/oracle/OCITupleSource.h"

#include "platform/corcore/DataErrorMgr.h"
#include "platform/corcore/Tuple.h"
#include "platform/corquery/MetadataRecordAttributes.h"
#include "tests/connectors/oracle/FakeOci.h"
#include "tests/support/TextCount.h"

#include <gtest/gtest.h>

#include <cmath>

namespace oci_tuple_source_test {

using CorTest::CountOf;
using OCIWrapper::ORAColumnInfo;

// Checks the metadata records made from Oracle column descriptions, then the rows an
// OCITupleSource reads from the fake client library. The record tests need no session: Column
// gives a nullable column with index 2 and length 40, and the caller varies type, precision, scale
// and character set form. The row tests register a query with its columns and a flat list of
// cells, then call Rows to prepare, execute and wrap it. A RecordingHandler installed in
// DataErrorMgr for each row test collects the values that were cut in conversion.
ORAColumnInfo Column(ub2 rawType, sb2 precision = 0, sb1 scale = 0, ub1 charform = 0)
{
    ORAColumnInfo column;
    column.Index = 2;
    column.Name = u"C";
    column.rawType = rawType;
    column.precision = precision;
    column.scale = scale;
    column.charform = charform;
    column.length = 40;
    column.nullable = true;
    return column;
}

TEST(OciTupleSourceRecords, EachRawTypeGetsItsLocalAndRemoteType)
{
    struct Case
    {
        const char *name;
        ORAColumnInfo column;
        DataType local;
        int32_t remote;
    };
    // The rows sit on the borders between types. NUMBER(18) is still an integer, but NUMBER(19) is
    // a real, since 19 digits can pass the 64-bit limit of 9223372036854775807; a scale of 2 also
    // makes a real. Scale -127 with precision 0 is a plain NUMBER, while with precision 126 it
    // becomes R8 and with 20 it becomes R4. For SQLT_CHR, form 1 gives STR and form 2 gives WSTR.
    const Case cases[] = {
        {"VARCHAR2", Column(SQLT_CHR, 0, 0, 1), DT_STRING, OLEDBType::DBTYPE_STR},
        {"NVARCHAR2", Column(SQLT_CHR, 0, 0, 2), DT_STRING, OLEDBType::DBTYPE_WSTR},
        {"CHAR", Column(SQLT_AFC, 0, 0, 1), DT_STRING, OLEDBType::DBTYPE_STR},
        {"NUMBER(10)", Column(SQLT_NUM, 10, 0), DT_INTEGER, OLEDBType::DBTYPE_NUMERIC},
        {"NUMBER(18)", Column(SQLT_NUM, 18, 0), DT_INTEGER, OLEDBType::DBTYPE_NUMERIC},
        {"NUMBER(19)", Column(SQLT_NUM, 19, 0), DT_REAL, OLEDBType::DBTYPE_NUMERIC},
        {"NUMBER(10,2)", Column(SQLT_NUM, 10, 2), DT_REAL, OLEDBType::DBTYPE_NUMERIC},
        {"NUMBER", Column(SQLT_NUM, 0, -127), DT_REAL, OLEDBType::DBTYPE_NUMERIC},
        {"FLOAT(126)", Column(SQLT_NUM, 126, -127), DT_REAL, OLEDBType::DBTYPE_R8},
        {"FLOAT(20)", Column(SQLT_NUM, 20, -127), DT_REAL, OLEDBType::DBTYPE_R4},
        {"BINARY_DOUBLE", Column(SQLT_IBDOUBLE), DT_REAL, OLEDBType::DBTYPE_R8},
        {"unsigned", Column(SQLT_UIN), DT_INTEGER, OLEDBType::DBTYPE_UI4},
        {"INTERVAL YEAR TO MONTH", Column(SQLT_INTERVAL_YM), DT_INTEGER, OLEDBType::DBTYPE_I4},
        {"INTERVAL DAY TO SECOND", Column(SQLT_INTERVAL_DS), DT_REAL, OLEDBType::DBTYPE_R8},
        {"DATE", Column(SQLT_DAT), DT_DATETIME, OLEDBType::DBTYPE_DATE},
        {"TIMESTAMP", Column(SQLT_TIMESTAMP, 0, 6), DT_DATETIME, OLEDBType::DBTYPE_DBTIMESTAMP},
        {"BLOB", Column(SQLT_BLOB), DT_UNKNOWN, OLEDBType::DBTYPE_UDT},
        {"ROWID", Column(SQLT_RID), DT_UNKNOWN, OLEDBType::DBTYPE_UDT},
    };
    for (const Case &row : cases) {
        // Names the row in a failure message, as all rows share the checks below.
        SCOPED_TRACE(row.name);
        const MetadataRecord record = MakeMetadataRecord(row.column, Collation(u"LEN"));
        EXPECT_EQ(record.GetLocalType(), row.local);
        EXPECT_EQ(record.GetRemoteType(), row.remote);
        // The column index counts from 0 and the ordinal from 1, so index 2 gives 3.
        EXPECT_EQ(record.GetOrdinal(), 3);
        // Only -127 leaves the scale out; a scale of 0 is recorded, even for text columns.
        EXPECT_EQ(record.HasScale(), row.column.scale != -127);
        EXPECT_EQ(record.HasPrecision(), row.column.precision != 0);
        // Each column here has length 40, yet only strings turn it into a width.
        EXPECT_EQ(record.HasWidth(), row.local == DT_STRING);
        // The same collation is passed for each row, but a column with form 0 does not take it.
        EXPECT_EQ(record.HasCollation(), row.column.charform != 0);
    }
}

TEST(OciTupleSourceRecords, TheCollationCarriesTheCharacterSetFormAndTheDebugTypeItsCodes)
{
    ORAColumnInfo text = Column(SQLT_CHR, 0, 0, 2);
    text.charset = 873;
    text.trim = true;
    // The largest ub4 means that the column has no position. Adding one to it would wrap to 0, so
    // the record must be left without an ordinal.
    text.Index = ~ub4(0);
    const MetadataRecord record = MakeMetadataRecord(text, Collation(u"LEN"));
    EXPECT_FALSE(record.HasOrdinal());
    EXPECT_EQ(record.GetCollation().GetName(), TString(u"LEN"));
    // The collation's character set ID holds the form, 2, and not the character set 873, which
    // shows up in the debug type below.
    EXPECT_EQ(record.GetCollation().GetCharsetID(), 2);
    EXPECT_TRUE(record.GetPaddedSemantics());
    EXPECT_EQ(record.GetWidth(), 40u);
    EXPECT_EQ(record.GetStringAttribute(MetadataRecordAttributes::attrDebugRemoteType),
        TString(u"SQLT_CHR{charset=873,charform=2}"));
    // Without a character set form the debug type is the bare type name, with no braces.
    EXPECT_EQ(MakeMetadataRecord(Column(SQLT_NUM, 10), Collation())
                  .GetStringAttribute(MetadataRecordAttributes::attrDebugRemoteType),
        TString(u"SQLT_NUM"));
}

// What the data error handler was told.
class RecordingHandler : public IDataErrorHandler
{
public:
    // Only records and returns, so the conversion goes on and the row still gets its value.
    void OnDataError(int errorKind, const FieldName &field, const DataValue &value) override
    {
        errors.push_back({errorKind, field.GetLeafValue(), value});
    }
    struct Error
    {
        int kind;
        TString field;
        DataValue value;
    };
    // Kept in the order of the calls, so the tests can expect the errors of one row in column
    // order.
    std::vector<Error> errors;
};

class OciTupleSourceRows : public CorTest::OciFixture
{
protected:
    void SetUp() override
    {
        CorTest::OciFixture::SetUp();
        m_session = OCIWrapper::ORASession::Logon(u"orcl", u"scott", u"tiger");
        DataErrorMgr::SetHandler(m_handler);
    }
    void TearDown() override
    {
        // The handler is set through a static function and would outlive this test, so it is
        // removed before the base fixture is torn down.
        DataErrorMgr::SetHandler(nullptr);
        CorTest::OciFixture::TearDown();
    }

    // Executes the statement at once and hands its results to the source. With no metadata given,
    // the source takes its columns from the result alone.
    RefCntPtr<OCITupleSource> Rows(const char16_t *sql, std::vector<MetadataRecord> metadata = {})
    {
        return new OCITupleSource(m_session->Prepare(sql, false)->Execute(), std::move(metadata), Collation(u"LEN"),
            RefCntPtr<LocaleDB>(new LocaleDB(LocaleDB::Invariant)));
    }

    RefCntPtr<OCIWrapper::ORASession> m_session;
    std::shared_ptr<RecordingHandler> m_handler = std::make_shared<RecordingHandler>();
};

TEST_F(OciTupleSourceRows, EveryConverterGivesTheValueOfItsColumnsRecordAndCutValuesAreReported)
{
    // The cells fill the rows from left to right: the first eleven values are row one and the
    // eleven null pointers are row two. TS and TS6 differ in their fractional digits, 9 against 6,
    // so that only TS holds more than microseconds can keep.
    m_fake.Query("SELECT * FROM TYPED",
        {CorTest::NumberColumn("I", 9), CorTest::NumberColumn("BIG", 19), CorTest::NumberColumn("DEC", 10, 2),
            CorTest::TextColumn("TXT", 10), CorTest::TypedColumn("D", SQLT_DAT, 7),
            FakeOCI_Column{"TS", SQLT_TIMESTAMP, 11, 0, 0, 9, 1, 0},
            FakeOCI_Column{"TS6", SQLT_TIMESTAMP, 11, 0, 0, 6, 1, 0}, CorTest::TypedColumn("YM", SQLT_INTERVAL_YM, 5),
            CorTest::TypedColumn("DS", SQLT_INTERVAL_DS, 11), CorTest::TypedColumn("BD", SQLT_IBDOUBLE, 8),
            CorTest::TypedColumn("U", SQLT_UIN, 4)},
        {"-42", "9007199254740993", "12.5", "text", "2024-02-29 13:14:15", "2023-12-31 23:59:58.123456789",
            "2023-12-31 23:59:58.123456000", "1-6", "1 12:00:00.0", "nan", "4000000000", //
            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
    RefCntPtr<OCITupleSource> rows = Rows(u"SELECT * FROM TYPED");
    ASSERT_EQ(rows->GetColumnCount(), 11u);
    ASSERT_TRUE(rows->HasMoreTuples());
    RefCntPtr<Tuple> row = rows->NextTuple();
    EXPECT_EQ(row->GetDataValue(0).GetDataType(), DT_INTEGER);
    EXPECT_EQ(row->GetDataValue(0).GetInt(), -42);
    // 2^53 + 1 is past what a double holds: it arrives as the nearest real and is reported.
    EXPECT_EQ(row->GetDataValue(1).GetDataType(), DT_REAL);
    EXPECT_EQ(row->GetDataValue(1).GetReal(), 9007199254740992.0);
    EXPECT_EQ(row->GetDataValue(2).GetReal(), 12.5);
    EXPECT_EQ(row->GetDataValue(3).GetString(), TString(u"text"));
    EXPECT_EQ(row->GetDataValue(3).GetCollation().GetName(), TString(u"LEN"));
    EXPECT_EQ(row->GetDataValue(4).GetDatetime(), DateTime(2024, 2, 29, 13, 14, 15));
    // The nine digits are rounded and not cut off: 123456789 nanoseconds become 123457
    // microseconds. TS6 ends in 000 and so loses nothing.
    EXPECT_EQ(row->GetDataValue(5).GetDatetime().GetMicroseconds(), 123457);
    EXPECT_EQ(row->GetDataValue(6).GetDatetime().GetMicroseconds(), 123456);
    // An interval of years and months counts in months: 1-6 is 1 * 12 + 6 = 18.
    EXPECT_EQ(row->GetDataValue(7).GetInt(), 18);
    // An interval of days and seconds counts in days: one day and 12 hours is 1 + 12 / 24 = 1.5.
    EXPECT_EQ(row->GetDataValue(8).GetReal(), 1.5);
    // NaN becomes the special error value and is not reported, as the count of errors below shows.
    EXPECT_TRUE(row->GetDataValue(9).IsSpecial(DataValueTypes::SPECIAL_ERROR));
    // Past the signed 32-bit limit of 2147483647, so an unsigned column must not pass through a
    // 32-bit int.
    EXPECT_EQ(row->GetDataValue(10).GetInt(), 4000000000);
    // Only BIG and TS lost something. The count is asserted because the lines below index into the
    // list.
    ASSERT_EQ(m_handler->errors.size(), 2u);
    EXPECT_EQ(m_handler->errors[0].kind, 5);
    EXPECT_EQ(m_handler->errors[0].field, TString(u"BIG"));
    EXPECT_EQ(m_handler->errors[1].field, TString(u"TS"));
    // The handler is given the value already rounded, the same one the row holds.
    EXPECT_EQ(m_handler->errors[1].value.GetDatetime().GetMicroseconds(), 123457);

    // Nulls keep their column's type.
    row = rows->NextTuple();
    for (unsigned column = 0; column < 11; ++column) {
        EXPECT_TRUE(row->GetDataValue(column).IsNull()) << column;
        EXPECT_EQ(row->GetDataValue(column).GetDataType(), rows->GetColumnDataType(column)) << column;
    }
    EXPECT_FALSE(rows->HasMoreTuples());
    // Reading past the last row is a usage error, so callers have to ask HasMoreTuples first.
    EXPECT_THROW(rows->NextTuple(), LogicException);
    // One line covers the whole read, whatever the number of rows or calls past the end.
    EXPECT_EQ(CountOf(Log(), "   [Time] Getting the records took "), 1u);
}

TEST_F(OciTupleSourceRows, NumbersFetchedAsTextBeforeVersion10AreParsedAndCheckedToo)
{
    // Switched off before the statement is prepared, so that the numbers arrive as text and not as
    // doubles.
    m_session->m_numbersAsDouble = false;
    m_fake.Query("SELECT I, R FROM OLD", {CorTest::NumberColumn("I", 9), CorTest::NumberColumn("R", 0, -127)},
        {"123456789", "-.5", "12", "0.1"});
    RefCntPtr<OCITupleSource> rows = Rows(u"SELECT I, R FROM OLD");
    RefCntPtr<Tuple> row = rows->NextTuple();
    EXPECT_EQ(row->GetDataValue(0).GetInt(), 123456789);
    // The text has no digit before the point, and the parser must accept it.
    EXPECT_EQ(row->GetDataValue(1).GetReal(), -0.5);
    row = rows->NextTuple();
    EXPECT_EQ(row->GetDataValue(1).GetReal(), 0.1);
    // 0.1 has no exact double either, but reading it as the nearest one does not count as a cut
    // value, unlike 2^53 + 1 in the test above.
    EXPECT_TRUE(m_handler->errors.empty());
}

TEST_F(OciTupleSourceRows, TheCallersColumnsAreMatchedByAliasDroppedWhenAbsentAndTheRestAppended)
{
    m_fake.Query("SELECT I, TXT, \"\" FROM T",
        {CorTest::NumberColumn("I", 9), CorTest::TextColumn("TXT", 10), FakeOCI_Column{"", SQLT_CHR, 4, 1, 0, 0, 1, 2}},
        {"7", "seven", "x"});
    // MISSING stands first on purpose: once it is dropped, TXT has to move up to column 0.
    std::vector<MetadataRecord> metadata{MetadataRecord(MetadataRecordClass::Column, u"MISSING", 0, DT_STRING),
        MetadataRecord(MetadataRecordClass::Column, u"TXT", 0, DT_STRING)};
    RefCntPtr<OCITupleSource> rows = Rows(u"SELECT I, TXT, \"\" FROM T", metadata);
    ASSERT_EQ(rows->GetColumnCount(), 2u);
    EXPECT_EQ(rows->GetColumnKey(0).GetLeafValue(), TString(u"TXT"));
    // The caller's record named only a local type; the remote type was filled in from the result.
    EXPECT_EQ(rows->GetColumnRemoteType(0), OLEDBType::DBTYPE_STR);
    EXPECT_EQ(rows->GetColumnKey(1).GetLeafValue(), TString(u"I"));
    RefCntPtr<Tuple> row = rows->NextTuple();
    // Values follow the reconciled order, so column 0 reads the second column of the result.
    EXPECT_EQ(row->GetDataValue(0).GetString(), TString(u"seven"));
    EXPECT_EQ(row->GetDataValue(1).GetInt(), 7);
}

TEST_F(OciTupleSourceRows, AnEmptyResultHasNoRowAndNoTimingLine)
{
    m_fake.Query("SELECT I FROM EMPTY", {CorTest::NumberColumn("I", 9)}, {});
    RefCntPtr<OCITupleSource> rows = Rows(u"SELECT I FROM EMPTY");
    EXPECT_FALSE(rows->HasMoreTuples());
    // The columns are known from the result's description, so they are there even without a row.
    EXPECT_EQ(rows->GetColumnCount(), 1u);
    EXPECT_EQ(CountOf(Log(), "Getting the records took"), 0u);
}

} // namespace oci_tuple_source_test
