/*
 * Checks two stages of reading through ODBC: turning a column description into a metadata record,
 * and turning the bytes a driver binds into data values. The first stage calls
 * OdbcTypeMap::MakeRecord directly on a table of SQL types. The second runs a query against
 * ScriptedOdbcApi, whose columns and fetch callback stand in for a driver, and reads rows from the
 * resulting OdbcTupleSource. A test fills in the script before it calls Run, because the tuple
 * source plans its buffers and block size from the described columns. Bad values are expected to
 * surface when the tuple is read, not when the source is asked whether more tuples exist.
 */
#include "platform/cordata/OdbcTypeMap.h"

#include "platform/cordata/OdbcConnection.h"
#include "platform/cordata/OdbcEnvironment.h"
#include "platform/cordata/OdbcTupleSource.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/platform/cordata/ScriptedOdbcApi.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace OLEDBType;

// One row of the mapping table: the column as a driver describes it, followed by what the record
// made from it must answer.
struct TypeCase
{
    const char *name;
    OdbcColumnDescription column;
    std::int32_t remoteType;
    DataType localType;
    bool padded;
    // True in the rows where the value needs a conversion to reach its local type, such as a GUID
    // or binary value that becomes text; false where the remote type is read as it is.
    bool castToLocal;
};

// Leaves nullable at the default of OdbcColumnDescription, so a test that depends on nullability
// sets it afterwards.
OdbcColumnDescription Column(SQLSMALLINT sqlType, SQLULEN size = 0, SQLSMALLINT digits = 0, bool isUnsigned = false)
{
    OdbcColumnDescription column;
    column.name = u"c";
    column.sqlType = sqlType;
    column.columnSize = size;
    column.decimalDigits = digits;
    column.isUnsigned = isUnsigned;
    return column;
}

// The decimal rows sit on both sides of each limit. With a scale, 15 digits still map to a real,
// because a double keeps 15 decimal digits, and 16 digits become text. With scale 0, 18 digits map
// to an integer, because 999999999999999999 is below 2^63 - 1, while a 19-digit number can exceed
// it and becomes text. A precision of 0 gives no bound to rely on, so it is text too, as is a type
// code the table does not know, such as -150.
const TypeCase kTypeCases[] = {
    {"Bit", Column(SQL_BIT, 1), DBTYPE_BOOL, DT_BOOLEAN, false, false},
    {"SignedTinyint", Column(SQL_TINYINT, 3), DBTYPE_I1, DT_INTEGER, false, false},
    {"UnsignedTinyint", Column(SQL_TINYINT, 3, 0, true), DBTYPE_UI1, DT_INTEGER, false, false},
    {"UnsignedSmallint", Column(SQL_SMALLINT, 5, 0, true), DBTYPE_UI2, DT_INTEGER, false, false},
    {"Integer", Column(SQL_INTEGER, 10), DBTYPE_I4, DT_INTEGER, false, false},
    {"UnsignedInteger", Column(SQL_INTEGER, 10, 0, true), DBTYPE_UI4, DT_INTEGER, false, false},
    {"Bigint", Column(SQL_BIGINT, 19), DBTYPE_I8, DT_INTEGER, false, false},
    // Values above 2^63 - 1 fit no int64: exact text.
    {"UnsignedBigintIsText", Column(SQL_BIGINT, 20, 0, true), DBTYPE_UI8, DT_STRING, false, true},
    {"Real", Column(SQL_REAL, 7), DBTYPE_R4, DT_REAL, false, false},
    {"Float", Column(SQL_FLOAT, 15), DBTYPE_R8, DT_REAL, false, false},
    {"Double", Column(SQL_DOUBLE, 15), DBTYPE_R8, DT_REAL, false, false},
    {"DecimalOf15DigitsIsReal", Column(SQL_NUMERIC, 15, 2), DBTYPE_NUMERIC, DT_REAL, false, true},
    {"DecimalOf16DigitsIsText", Column(SQL_NUMERIC, 16, 2), DBTYPE_NUMERIC, DT_STRING, false, true},
    {"WholeDecimalOf18DigitsIsInteger", Column(SQL_DECIMAL, 18, 0), DBTYPE_NUMERIC, DT_INTEGER, false, true},
    {"WholeDecimalOf19DigitsIsText", Column(SQL_DECIMAL, 19, 0), DBTYPE_NUMERIC, DT_STRING, false, true},
    {"WholeDecimalOf5DigitsIsInteger", Column(SQL_NUMERIC, 5, 0), DBTYPE_NUMERIC, DT_INTEGER, false, true},
    {"DecimalWithoutPrecisionIsText", Column(SQL_NUMERIC, 0, 0), DBTYPE_NUMERIC, DT_STRING, false, true},
    {"Char", Column(SQL_CHAR, 4), DBTYPE_STR, DT_STRING, true, false},
    {"Varchar", Column(SQL_VARCHAR, 20), DBTYPE_STR, DT_STRING, false, false},
    {"LongVarchar", Column(SQL_LONGVARCHAR, 65535), DBTYPE_STR, DT_STRING, false, false},
    {"WideChar", Column(SQL_WCHAR, 4), DBTYPE_WSTR, DT_STRING, true, false},
    {"WideVarchar", Column(SQL_WVARCHAR, 20), DBTYPE_WSTR, DT_STRING, false, false},
    {"WideLongVarchar", Column(SQL_WLONGVARCHAR, 8190), DBTYPE_WSTR, DT_STRING, false, false},
    {"Guid", Column(SQL_GUID, 36), DBTYPE_GUID, DT_STRING, false, true},
    {"Varbinary", Column(SQL_VARBINARY, 16), DBTYPE_BYTES, DT_STRING, false, true},
    {"Date", Column(SQL_TYPE_DATE, 10), DBTYPE_DBDATE, DT_DATE, false, false},
    {"OdbcTwoDate", Column(SQL_DATE, 10), DBTYPE_DBDATE, DT_DATE, false, false},
    {"Time", Column(SQL_TYPE_TIME, 8), DBTYPE_DBTIME, DT_DATETIME, false, true},
    {"Timestamp", Column(SQL_TYPE_TIMESTAMP, 26, 6), DBTYPE_DBTIMESTAMP, DT_DATETIME, false, false},
    {"IntervalIsText", Column(SQL_INTERVAL_DAY_TO_SECOND, 25), DBTYPE_WSTR, DT_STRING, false, true},
    {"DriverSpecificTypeIsText", Column(-150, 8000), DBTYPE_WSTR, DT_STRING, false, true},
};

// Carries one TypeCase per test and needs no driver, since MakeRecord works from the description
// alone.
class OdbcTypeMapCases : public ::testing::TestWithParam<TypeCase>
{ };

TEST_P(OdbcTypeMapCases, MapsTheSqlType)
{
    const TypeCase &typeCase = GetParam();
    // The ordinal is passed separately from the description, so 3 must come back unchanged for
    // every type.
    const MetadataRecord record = OdbcTypeMap::MakeRecord(typeCase.column, 3);
    EXPECT_EQ(record.GetRemoteType(), typeCase.remoteType);
    EXPECT_EQ(record.GetLocalType(), typeCase.localType);
    EXPECT_EQ(record.GetPaddedSemantics(), typeCase.padded);
    EXPECT_EQ(record.GetCastToLocalType(), typeCase.castToLocal);
    EXPECT_EQ(record.GetOrdinal(), 3);
}

// The name field becomes the test name, so it must be unique in the table and hold only characters
// that GoogleTest accepts there: letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(OdbcTypeMap, OdbcTypeMapCases, ::testing::ValuesIn(kTypeCases),
    [](const ::testing::TestParamInfo<TypeCase> &info) { return std::string(info.param.name); });

// Numbers report precision and scale and leave the width unset; text does the reverse. Nullability
// has three states: known to hold no nulls, known to allow them, and unknown.
TEST(OdbcTypeMap, RecordCarriesSizesAndNullability)
{
    OdbcColumnDescription decimal = Column(SQL_NUMERIC, 20, 4);
    // A definite answer from the driver, so the record must have the nullability property and its
    // value must be false.
    decimal.nullable = SQL_NO_NULLS;
    const MetadataRecord decimalRecord = OdbcTypeMap::MakeRecord(decimal, 1);
    EXPECT_EQ(decimalRecord.GetPrecision(), 20);
    EXPECT_EQ(decimalRecord.GetScale(), 4);
    EXPECT_FALSE(decimalRecord.HasWidth());
    EXPECT_TRUE(decimalRecord.HasContainsNull());
    EXPECT_FALSE(decimalRecord.GetContainsNull());

    OdbcColumnDescription text = Column(SQL_WVARCHAR, 40);
    // With no name from the driver, the record takes one from its ordinal: ordinal 2 gives
    // "Column2".
    text.name.clear();
    // An unknown answer must leave the property unset, as storing false here would promise that
    // the column has no nulls.
    text.nullable = SQL_NULLABLE_UNKNOWN;
    const MetadataRecord textRecord = OdbcTypeMap::MakeRecord(text, 2);
    EXPECT_EQ(textRecord.GetWidth(), 40u);
    EXPECT_FALSE(textRecord.HasContainsNull());
    EXPECT_FALSE(textRecord.HasPrecision());
    EXPECT_EQ(textRecord.GetRemoteName(), u"Column2");
}

// Result descriptions from a scripted driver: the tuple source's columns are the type table's
// records, and the fetch plan follows the columns.
class OdbcTypeMapResult : public ::testing::Test
{
protected:
    // Runs the scripted query and asks for blocks of blockRows rows. The source may settle on
    // fewer, so tests read the result from GetBlockRows.
    RefCntPtr<OdbcTupleSource> Run(std::size_t blockRows = 64) { return RunScriptedQuery(m_environment, blockRows); }

    // Must stay above m_environment, which is constructed from it: members are built in
    // declaration order and destroyed in reverse.
    ScriptedOdbcApi m_api;
    OdbcEnvironment m_environment{m_api};
};

// Compares each column's metadata with a record made directly from the same description, so the
// tuple source cannot apply type rules of its own. The same run shows the requested block size of
// 64 reaching the driver as a statement attribute, with buffers bound by column.
TEST_F(OdbcTypeMapResult, ColumnsAreTheTypeTableRecords)
{
    // The fields are name, SQL type, size, digits, nullability and whether the type is unsigned.
    m_api.columns = {{u"id", SQL_BIGINT, 19, 0, SQL_NO_NULLS, false},
        {u"amount", SQL_DECIMAL, 30, 2, SQL_NULLABLE, false}, {u"name", SQL_WVARCHAR, 40, 0, SQL_NULLABLE, false},
        {u"count", SQL_INTEGER, 10, 0, SQL_NULLABLE, true}};
    const RefCntPtr<OdbcTupleSource> rows = Run();
    ASSERT_EQ(rows->GetColumnCount(), 4u);
    for (unsigned columnIndex = 0; columnIndex < 4; ++columnIndex) {
        const ScriptedOdbcApi::Column &column = m_api.columns[columnIndex];
        OdbcColumnDescription description{
            column.name, column.sqlType, column.size, column.digits, column.nullable, column.isUnsigned};
        // Column indexes start at 0 but ordinals start at 1, hence the added 1.
        EXPECT_EQ(rows->GetColumnMetadata(columnIndex), OdbcTypeMap::MakeRecord(description, columnIndex + 1));
    }
    EXPECT_EQ(rows->GetColumnRemoteType(3), DBTYPE_UI4);
    EXPECT_EQ(rows->GetBlockRows(), 64u);
    EXPECT_EQ(m_api.statementAttributes[SQL_ATTR_ROW_ARRAY_SIZE], 64u);
    EXPECT_EQ(m_api.statementAttributes[SQL_ATTR_ROW_BIND_TYPE], static_cast<SQLULEN>(SQL_BIND_BY_COLUMN));
    EXPECT_FALSE(rows->HasMoreTuples());
}

// A single long column is enough to bring the whole result down from the default 64 rows a block
// to 1, although the id column alone could be fetched in blocks.
TEST_F(OdbcTypeMapResult, LongColumnsAreReadRowByRow)
{
    m_api.columns = {
        {u"id", SQL_INTEGER, 10, 0, SQL_NULLABLE, false}, {u"body", SQL_WLONGVARCHAR, 8190, 0, SQL_NULLABLE, false}};
    EXPECT_EQ(Run()->GetBlockRows(), 1u);
}

TEST_F(OdbcTypeMapResult, BlockShrinksToBoundBuffers)
{
    m_api.columns = {{u"wide", SQL_WVARCHAR, 4000, 0, SQL_NULLABLE, false}};
    // 4000 characters of up to two code units: 16 002 bytes a row, so about a thousand rows fit 16 MiB.
    const std::size_t blockRows = Run(100000)->GetBlockRows();
    // 16 777 216 / 16 002 gives 1048 rows. The range also holds if an 8-byte length indicator is
    // counted for each row, which gives 1047, but not if the requested 100 000 rows are bound.
    EXPECT_GT(blockRows, 500u);
    EXPECT_LT(blockRows, 1100u);
}

// The callback reports a row but touches neither the data nor the indicator. The reader must
// notice this and throw instead of returning whatever the buffer held before.
TEST_F(OdbcTypeMapResult, ValueTheDriverDidNotWriteIsAnError)
{
    m_api.columns = {{u"flag", SQL_INTEGER, 10, 0, SQL_NULLABLE, false}};
    // One row fetched with a warning and no value written, as a driver does that cannot convert.
    m_api.fetch = [](std::map<SQLUSMALLINT, ScriptedOdbcApi::Binding> &, SQLULEN *rowsFetched, SQLUSMALLINT *status) {
        *rowsFetched = 1;
        status[0] = SQL_ROW_SUCCESS_WITH_INFO;
        return SQL_SUCCESS_WITH_INFO;
    };
    const RefCntPtr<OdbcTupleSource> rows = Run();
    // The row counts as present; the error belongs to reading it.
    ASSERT_TRUE(rows->HasMoreTuples());
    EXPECT_THROW(rows->NextTuple(), DataSourceException);
}

// Two rows arrive in one block, the first intact and the second too long. The good row must still
// be delivered, and only the cut one may fail.
TEST_F(OdbcTypeMapResult, LongerValueThanReportedIsDataTruncated)
{
    m_api.columns = {{u"label", SQL_WVARCHAR, 3, 0, SQL_NULLABLE, false}};
    // The counter lives inside the callback, so the first call delivers the block and later calls
    // report the end of the data.
    m_api.fetch = [calls = 0](std::map<SQLUSMALLINT, ScriptedOdbcApi::Binding> &bindings, SQLULEN *rowsFetched,
                      SQLUSMALLINT *status) mutable {
        if (calls++ > 0)
            return static_cast<SQLRETURN>(SQL_NO_DATA);
        const ScriptedOdbcApi::Binding &binding = bindings.at(1);
        // "abc" fits; the second value is longer than the whole buffer.
        std::u16string first = u"abc";
        // Column-wise binding puts the first row's value at the start of the data buffer. Nothing
        // is written for the second row, so its length alone has to cause the error.
        std::copy(first.begin(), first.end(), static_cast<SQLWCHAR *>(binding.data));
        // Indicators count bytes, not characters: three UTF-16 units of 2 bytes make 6.
        binding.indicators[0] = 6;
        // Reports a full length beyond the buffer, which is how a driver signals that a value was
        // cut.
        binding.indicators[1] = binding.bufferLength + 10;
        *rowsFetched = 2;
        status[0] = SQL_ROW_SUCCESS;
        status[1] = SQL_ROW_SUCCESS_WITH_INFO;
        return static_cast<SQLRETURN>(SQL_SUCCESS_WITH_INFO);
    };
    // A block of 2 lets both scripted rows arrive in a single fetch.
    const RefCntPtr<OdbcTupleSource> rows = Run(2);
    ASSERT_TRUE(rows->HasMoreTuples());
    EXPECT_EQ(rows->NextTuple()->GetDataValue(0).GetString(), u"abc");
    ASSERT_TRUE(rows->HasMoreTuples());
    try {
        rows->NextTuple();
        FAIL() << "a cut value was returned";
    } catch (const DataSourceException &exception) {
        // The type is checked as well as the class, because other failures, such as a value that
        // was never written, throw DataSourceException too.
        EXPECT_EQ(exception.GetType(), 8);
    }
}

// Values as a driver binds them, read from the bytes of the bound buffers.
struct BoundValueCase
{
    const char *name;
    SQLSMALLINT sqlType;
    SQLULEN size;
    SQLSMALLINT digits;
    // The bound bytes: decimal text, or a date or timestamp struct.
    std::string bytes;
    // Left as a default value in the rows marked unreadable, where it is not compared.
    DataValue expected;
    // When true, reading the tuple must throw. It comes last with a default, so rows that expect a
    // value can omit it.
    bool unreadable = false;
};

// Copies the struct's memory as a driver would write it. The explicit length matters, since the
// fields contain zero bytes that would end a C string early.
std::string DateBytes(SQLSMALLINT year, SQLUSMALLINT month, SQLUSMALLINT day)
{
    const SQL_DATE_STRUCT date{year, month, day};
    return std::string(reinterpret_cast<const char *>(&date), sizeof date);
}

// The time of day is fixed at 13:45:07. ODBC counts the fraction in billionths of a second, so
// 250001999 is just under 0.250002 seconds.
std::string StampBytes(SQLSMALLINT year, SQLUSMALLINT month, SQLUSMALLINT day, SQLUINTEGER fraction)
{
    const SQL_TIMESTAMP_STRUCT stamp{year, month, day, 13, 45, 7, fraction};
    return std::string(reinterpret_cast<const char *>(&stamp), sizeof stamp);
}

DataValue Decimal(double value, std::int8_t precision, std::int8_t scale)
{
    DataValue decimal;
    decimal.SetDecimal(value, precision, scale);
    return decimal;
}

// Whole decimals accept a fraction only if it is zero: "12.000" reads as 12, "12.5" fails. The
// 20-digit column is text, so even its leading blank is kept. Fractions of a second are cut to
// microseconds, not rounded: 250001999 gives 0.250001. A fraction of 1000000000 is a full second
// and fails. The all-zero date yields an error value instead of throwing, while 29 February 2023
// and a timestamp in year 0 throw.
const BoundValueCase kBoundValueCases[] = {
    {"DecimalWithBlanksAroundIsTrimmed", SQL_NUMERIC, 15, 2, " \t 12.50 \r\n", Decimal(12.5, 15, 2)},
    {"DecimalWithPlusSign", SQL_NUMERIC, 15, 2, "+3.25", Decimal(3.25, 15, 2)},
    {"NegativeDecimal", SQL_DECIMAL, 15, 2, "-9999999999999.99", Decimal(-9999999999999.99, 15, 2)},
    {"WholeDecimalWithZeroFractionIsInteger", SQL_NUMERIC, 5, 0, " 12.000 ", DataValue(12)},
    {"WholeDecimalAtInt64Limit", SQL_DECIMAL, 18, 0, "-922337203685477580", DataValue(-922337203685477580LL)},
    {"WholeDecimalWithFractionIsUnreadable", SQL_NUMERIC, 5, 0, "12.5", DataValue(), true},
    {"DecimalWithTrailingLetterIsUnreadable", SQL_NUMERIC, 15, 2, "1.2x", DataValue(), true},
    {"BlankDecimalIsUnreadable", SQL_NUMERIC, 15, 2, "   ", DataValue(), true},
    {"WideDecimalKeepsItsExactText", SQL_NUMERIC, 20, 2, " 123456789012345678.25",
        DataValue(GetUnknownCollation(), TString(u" 123456789012345678.25"))},
    {"DateFromTheDriverStruct", SQL_TYPE_DATE, 10, 0, DateBytes(2024, 2, 29),
        DataValue(DateTime(2024, 2, 29), DT_DATE)},
    {"InvalidDateIsUnreadable", SQL_TYPE_DATE, 10, 0, DateBytes(2023, 2, 29), DataValue(), true},
    {"TheAllZeroDateIsTheErrorValue", SQL_TYPE_DATE, 10, 0, DateBytes(0, 0, 0),
        DataValue::MakeSpecial(DataValueTypes::SPECIAL_ERROR, DT_DATE)},
    {"TimestampKeepsMicroseconds", SQL_TYPE_TIMESTAMP, 26, 6, StampBytes(2024, 2, 29, 250001999),
        DataValue(DateTime(2024, 2, 29, 13, 45, 7, 0.250001))},
    {"TimestampFractionOfASecondOrMoreIsUnreadable", SQL_TYPE_TIMESTAMP, 26, 6, StampBytes(2024, 2, 29, 1000000000),
        DataValue(), true},
    {"TimestampOfYearZeroIsUnreadable", SQL_TYPE_TIMESTAMP, 26, 6, StampBytes(0, 1, 1, 0), DataValue(), true},
    {"TimestampBeforeTheCommonEraIsUnreadable", SQL_TYPE_TIMESTAMP, 26, 6, StampBytes(-44, 3, 15, 0), DataValue(),
        true},
};

// Uses WithParamInterface because the fixture already derives from Test; TestWithParam would add a
// second Test base.
class OdbcBoundValues : public OdbcTypeMapResult, public ::testing::WithParamInterface<BoundValueCase>
{ };

// Describes one column, plays one row into its bound buffer and reads it back through the tuple
// source, so binding, length handling and conversion are checked together.
TEST_P(OdbcBoundValues, ReadFromTheBoundBytes)
{
    const BoundValueCase &valueCase = GetParam();
    m_api.columns = {{u"value", valueCase.sqlType, valueCase.size, valueCase.digits, SQL_NULLABLE, false}};
    m_api.fetch = [calls = 0, &valueCase](std::map<SQLUSMALLINT, ScriptedOdbcApi::Binding> &bindings,
                      SQLULEN *rowsFetched, SQLUSMALLINT *status) mutable {
        if (calls++ > 0)
            return static_cast<SQLRETURN>(SQL_NO_DATA);
        const ScriptedOdbcApi::Binding &binding = bindings.at(1);
        // Copies the bytes whole and adds no terminator, so the bytes of a new table row must fit
        // the buffer bound for its column.
        std::memcpy(binding.data, valueCase.bytes.data(), valueCase.bytes.size());
        // The reader learns where the value ends from this length alone.
        binding.indicators[0] = static_cast<SQLLEN>(valueCase.bytes.size());
        *rowsFetched = 1;
        status[0] = SQL_ROW_SUCCESS;
        return static_cast<SQLRETURN>(SQL_SUCCESS);
    };
    const RefCntPtr<OdbcTupleSource> rows = Run();
    ASSERT_TRUE(rows->HasMoreTuples());
    if (valueCase.unreadable) {
        EXPECT_THROW(rows->NextTuple(), DataSourceException);
        return;
    }
    EXPECT_EQ(rows->NextTuple()->GetDataValue(0), valueCase.expected);
    EXPECT_FALSE(rows->HasMoreTuples());
}

INSTANTIATE_TEST_SUITE_P(OdbcTypeMap, OdbcBoundValues, ::testing::ValuesIn(kBoundValueCases),
    [](const ::testing::TestParamInfo<BoundValueCase> &info) { return std::string(info.param.name); });

} // namespace
