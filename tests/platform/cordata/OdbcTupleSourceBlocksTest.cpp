// The block interface of the ODBC tuple source against its tuples, on rows a scripted driver
// writes into the bound buffers: the same values, and the same error at the same row.
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/platform/cordata/ScriptedOdbcApi.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// One value as the driver writes it: its bytes and indicator, or nothing at all.
struct Cell
{
    // Raw bytes in the layout of the bound C type. Script copies them into the buffer, cut to the
    // length of one element.
    std::string bytes;
    // As in ODBC, a length in bytes or SQL_NULL_DATA, never a count of characters.
    SQLLEN indicator;
    // When false, Script touches neither the buffer nor the indicator, so the reader finds there
    // whatever it left itself.
    bool written = true;
    // The indicator says this many bytes more than the buffer holds.
    bool overlong = false;
};

// Copies the object representation of the value, so T must be the very C type that the column is
// bound as. An SQLBIGINT gives 8 bytes and the indicator 8.
template<typename T>
Cell Fixed(const T &value)
{
    return {std::string(reinterpret_cast<const char *>(&value), sizeof value), static_cast<SQLLEN>(sizeof value)};
}
Cell Int(SQLBIGINT value)
{
    return Fixed(value);
}
Cell Real(SQLDOUBLE value)
{
    return Fixed(value);
}
// No terminator is added: the indicator alone says where the text ends, 5 for "12.50".
Cell Chars(const std::string &text)
{
    return {text, static_cast<SQLLEN>(text.size())};
}
// The indicator counts bytes, not code units: u"r1" gives 4.
Cell Wide(const std::u16string &text)
{
    return {std::string(reinterpret_cast<const char *>(text.data()), text.size() * sizeof(char16_t)),
        static_cast<SQLLEN>(text.size() * sizeof(char16_t))};
}
Cell Day(SQLSMALLINT year, SQLUSMALLINT month, SQLUSMALLINT day)
{
    return Fixed(SQL_DATE_STRUCT{year, month, day});
}
// The time of day is fixed at 23:59:58. The fraction is in billionths of a second, so 999999000
// stands for 999999 microseconds.
Cell Stamp(SQLSMALLINT year, SQLUSMALLINT month, SQLUSMALLINT day, SQLUINTEGER fraction)
{
    return Fixed(SQL_TIMESTAMP_STRUCT{year, month, day, 23, 59, 58, fraction});
}
Cell Null()
{
    return {"", SQL_NULL_DATA};
}
// The indicator 0 given here never reaches the reader, because Script skips the cell before it
// looks at it.
Cell Unwritten()
{
    return {"", 0, false};
}
// Only the flag counts. Script works out the indicator from the length of the bound buffer, which
// is not known here.
Cell Overlong()
{
    return {"", 0, true, true};
}

struct Row
{
    std::vector<Cell> cells;
    // Reported through the row status array. Script writes the cells whatever the status is, so a
    // reader that ignored it would take the values of a deleted row for good ones.
    SQLUSMALLINT status = SQL_ROW_SUCCESS;
};

// The order is shared with Good and the edge rows below: cell n is written to column n + 1. Tests
// therefore change cells[5] to reach "label", which error messages call column 6.
const std::vector<ScriptedOdbcApi::Column> kColumns = {
    {u"id", SQL_BIGINT, 19, 0, SQL_NULLABLE, false},
    {u"amount", SQL_DOUBLE, 15, 0, SQL_NULLABLE, false},
    {u"price", SQL_NUMERIC, 15, 2, SQL_NULLABLE, false}, // a real
    {u"whole", SQL_NUMERIC, 10, 0, SQL_NULLABLE, false}, // an integer
    {u"exact", SQL_NUMERIC, 30, 4, SQL_NULLABLE, false}, // exact text
    {u"label", SQL_WVARCHAR, 8, 0, SQL_NULLABLE, false},
    {u"day", SQL_TYPE_DATE, 10, 0, SQL_NULLABLE, false},
    {u"stamp", SQL_TYPE_TIMESTAMP, 26, 6, SQL_NULLABLE, false},
};

// Only the id, the amount and the label follow the id, which is enough to tell neighbouring rows
// apart: id 12 gives 6.0 and "r2". The label uses the last digit alone and so repeats after ten
// rows.
Row Good(SQLBIGINT id)
{
    return {{Int(id), Real(id * 0.5), Chars("12.50"), Chars(" 7.000 "), Chars("-1234567890123456789012.5"),
        Wide(u"r" + std::u16string(1, char16_t(u'0' + id % 10))), Day(2024, 2, 29), Stamp(1999, 12, 31, 999999000)}};
}

// Hands out the rows, as many to a fetch as the row-array size asks, into whatever is bound.
void Script(ScriptedOdbcApi &api, std::vector<Row> rows)
{
    // The rows and the position are held by value in the closure, so the position lasts from one
    // fetch to the next and a new script starts again at the first row. The api is held by
    // reference and must outlive its script.
    api.fetch = [&api, rows = std::move(rows), next = std::size_t{0}](
                    std::map<SQLUSMALLINT, ScriptedOdbcApi::Binding> &bindings, SQLULEN *rowsFetched,
                    SQLUSMALLINT *status) mutable {
        // Also the answer to the first fetch when there are no rows at all, and again to each
        // later fetch after the end.
        if (next == rows.size())
            return static_cast<SQLRETURN>(SQL_NO_DATA);
        // The size is looked up at each fetch, since the source may change it between two of them.
        // Eleven rows at a size of 4 come as 4, 4 and 3.
        const std::size_t count =
            std::min<std::size_t>(api.statementAttributes.at(SQL_ATTR_ROW_ARRAY_SIZE), rows.size() - next);
        for (std::size_t rowIndex = 0; rowIndex < count; ++rowIndex) {
            const Row &row = rows[next + rowIndex];
            status[rowIndex] = row.status;
            for (std::size_t columnIndex = 0; columnIndex < row.cells.size(); ++columnIndex) {
                const Cell &cell = row.cells[columnIndex];
                // ODBC numbers columns from 1. A column that was not bound makes at() throw
                // instead of being passed over.
                const ScriptedOdbcApi::Binding &binding = bindings.at(static_cast<SQLUSMALLINT>(columnIndex + 1));
                if (!cell.written)
                    continue;
                if (cell.overlong) {
                    // The indicator alone tells the reader that the value did not fit; no bytes
                    // are copied.
                    binding.indicators[rowIndex] = binding.bufferLength + 10;
                    continue;
                }
                // Buffers are bound by column: each column has its own array, with elements
                // bufferLength bytes apart. The third value of an 8-byte integer column starts at
                // byte 16.
                auto *target =
                    static_cast<char *>(binding.data) + rowIndex * static_cast<std::size_t>(binding.bufferLength);
                // The smaller length keeps a long cell from running into the next row's element.
                // The indicator still gives the full length, as a driver does when it cuts a
                // value.
                std::memcpy(target, cell.bytes.data(), std::min<std::size_t>(cell.bytes.size(), binding.bufferLength));
                binding.indicators[rowIndex] = cell.indicator;
            }
        }
        *rowsFetched = count;
        next += count;
        return static_cast<SQLRETURN>(SQL_SUCCESS);
    };
}

// The shortest text that reads back as the same double, so equal texts mean equal values and minus
// zero stays "-0". NaN gets one spelling, whatever its sign bit.
std::string RealText(double value)
{
    if (std::isnan(value))
        return "r:nan";
    char digits[64];
    return "r:" + std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// Made for comparison, not for display: nothing is padded, and the number after the dot is a count
// of microseconds. Five microseconds therefore print as ".5".
std::string FieldsText(const char *kind, const DateTime::Fields &fields)
{
    return std::string(kind) + std::to_string(fields.year) + "-" + std::to_string(fields.month) + "-" +
        std::to_string(fields.day) + " " + std::to_string(fields.hour) + ":" + std::to_string(fields.minute) + ":" +
        std::to_string(fields.second) + "." + std::to_string(fields.microsecond);
}

// What came out of a source: each row's values as text, and the error that ended it.
struct ReadResult
{
    std::vector<std::vector<std::string>> rows;
    std::string error;
};

// Keeps the type number of a DataSourceException in the text, so that comparing two texts compares
// the types as well. An exception of another kind than these two is not caught and leaves the
// function.
std::string ErrorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DataSourceException &exception) {
        return "type " + std::to_string(exception.GetType()) + ": " + exception.GetMessage().toUtf8();
    } catch (const CorvaneException &exception) {
        return "other: " + exception.GetMessage().toUtf8();
    }
}

// The rows read before an error stay in the result beside it, which lets a test check both the
// error and the row it came at.
ReadResult ReadTuples(OdbcTupleSource &source)
{
    ReadResult result;
    try {
        while (source.HasMoreTuples()) {
            const RefCntPtr<Tuple> tuple = source.NextTuple();
            std::vector<std::string> row;
            for (const DataValue &value : tuple->GetValues()) {
                // Nulls are sorted out before the switch, because a null carries a data type as
                // well and would otherwise be asked for a value.
                if (value.IsSpecial()) {
                    row.push_back("null");
                    continue;
                }
                // The prefixes keep values of different types apart, so that an integer 1 never
                // equals a text "1". They must stay the same as those of RecordingSink, whose rows
                // are compared with these.
                switch (value.GetDataType()) {
                case DT_INTEGER:
                    row.push_back("i:" + std::to_string(value.GetInt()));
                    break;
                case DT_REAL:
                    row.push_back(RealText(value.GetReal()));
                    break;
                case DT_DATE:
                    row.push_back(FieldsText("d:", value.GetDatetime().GetFields()));
                    break;
                case DT_DATETIME:
                    row.push_back(FieldsText("ts:", value.GetDatetime().GetFields()));
                    break;
                default:
                    row.push_back("t:" + value.GetString().toUtf8());
                    break;
                }
            }
            result.rows.push_back(row);
        }
    } catch (...) {
        result.error = ErrorText(std::current_exception());
    }
    return result;
}

// Spells the values that ReadRow hands over just as ReadTuples spells those of a tuple, so that
// the rows of the two interfaces can be compared as plain strings.
class RecordingSink final : public TupleValueSink
{
public:
    std::vector<std::string> row;

    void Null(unsigned column) override { Put(column, "null"); }
    void Integer(unsigned column, std::int64_t value) override { Put(column, "i:" + std::to_string(value)); }
    void Real(unsigned column, double value) override { Put(column, RealText(value)); }
    void Utf8Text(unsigned column, const char *text, std::size_t length) override
    {
        Put(column, "t:" + std::string(text, length));
    }
    // Converted to UTF-8 under the same prefix as Utf8Text, so the record does not depend on the
    // encoding in which the source hands over a text.
    void Utf16Text(unsigned column, const char16_t *text, std::size_t length) override
    {
        std::string utf8 = "t:";
        TextCodec::AppendUtf8(utf8, std::u16string_view(text, length));
        Put(column, utf8);
    }
    void Date(unsigned column, const DateTime::Fields &fields) override { Put(column, FieldsText("d:", fields)); }
    void Timestamp(unsigned column, const DateTime::Fields &fields) override { Put(column, FieldsText("ts:", fields)); }

private:
    // Values come in column order, one call each.
    void Put(unsigned column, std::string text)
    {
        // The number of values so far is the only column that may come next, so a skipped,
        // repeated or misplaced column shows up here.
        EXPECT_EQ(column, row.size());
        row.push_back(std::move(text));
    }
};

// Two blocks taken in turn, so that each fetch binds the other one's buffers.
ReadResult ReadBlocks(OdbcTupleSource &source, std::size_t rowsPerBlock)
{
    ReadResult result;
    try {
        // SIZE_MAX as the byte bound leaves the row count as the only limit that the caller sets.
        // The pointers are kept through all fetches, so making the second block must not move the
        // first.
        TupleBlock *blocks[] = {&source.MakeBlock(rowsPerBlock, SIZE_MAX), &source.MakeBlock(rowsPerBlock, SIZE_MAX)};
        // Even fetches fill the first block and odd ones the second. A block's rows are read out
        // before the next fetch, and a fetch that returns false ends the result.
        for (std::size_t fetch = 0; source.FetchBlock(*blocks[fetch % 2]); ++fetch) {
            const TupleBlock &block = *blocks[fetch % 2];
            for (std::size_t rowIndex = 0; rowIndex < block.GetRowCount(); ++rowIndex) {
                // Each row needs a new sink, since the check in Put counts from an empty row. When
                // ReadRow throws, the half-filled sink is dropped and the row is not counted.
                RecordingSink sink;
                source.ReadRow(block, rowIndex, sink);
                result.rows.push_back(sink.row);
            }
        }
    } catch (...) {
        result.error = ErrorText(std::current_exception());
    }
    return result;
}

class OdbcTupleSourceBlocks : public ::testing::Test
{
protected:
    // The columns must be set in m_api before this call. Each call replaces the script that the
    // shared api holds, so a source from an earlier call has to be read to its end first.
    RefCntPtr<OdbcTupleSource> Run(const std::vector<Row> &rows, std::size_t blockRows)
    {
        Script(m_api, rows);
        return RunScriptedQuery(m_environment, blockRows);
    }

    // Declared before the environment, which is built on it: members are made in this order and
    // destroyed in reverse.
    ScriptedOdbcApi m_api;
    OdbcEnvironment m_environment{m_api};
};

struct BlockCase
{
    const char *name;
    std::vector<Row> rows;
    // Rows read before the error; all of them when there is none.
    std::size_t rowsRead;
    // A part of the error's text; empty when there is none.
    const char *error;
};

// Good rows get their position counted from 1 as id, while the place of the special row counts
// from 0: with at = 3 the special row stands between the ids 3 and 5.
std::vector<Row> WithRow(std::size_t count, std::size_t at, Row row)
{
    std::vector<Row> rows;
    for (std::size_t index = 0; index < count; ++index)
        rows.push_back(index == at ? row : Good(static_cast<SQLBIGINT>(index + 1)));
    return rows;
}

// The column counts from 0 here but from 1 in error messages, so a bad cell 2 is reported for
// column 3.
Row WithCell(std::size_t column, Cell cell)
{
    Row row = Good(99);
    row.cells[column] = std::move(cell);
    return row;
}

std::vector<BlockCase> BlockCases()
{
    const std::u16string loneSurrogate = std::u16string(u"a") + char16_t(0xD800);
    // The smallest integer, signed decimals, a character of two UTF-16 code units, the first date
    // and the last timestamp. Its fraction 999999999 lies within the last microsecond of the
    // second.
    Row edges{{Int(std::numeric_limits<SQLBIGINT>::min()), Real(std::nan("")), Chars("+0.01"), Chars("-0"),
        Chars("0.0000"), Wide(u"\U0001F600\u00e9"), Day(1, 1, 1), Stamp(9999, 12, 31, 999999999)}};
    Row more{{Int(std::numeric_limits<SQLBIGINT>::max()), Real(-HUGE_VAL), Chars(" 1e2 "), Chars("12"), Chars("12\xFF"),
        Wide(loneSurrogate), Day(0, 0, 0), Fixed(SQL_TIMESTAMP_STRUCT{0, 0, 0, 0, 0, 0, 0})}};
    Row nulls{{Null(), Null(), Null(), Null(), Null(), Null(), Null(), Null()}};
    Row empty{{Int(0), Real(HUGE_VAL), Chars("0"), Chars("0"), Chars(""), Wide(u""), Day(1, 1, 1), Stamp(1, 1, 1, 0)}};
    // With four rows to a block the special rows are spread over all three: edges ends the first
    // block, more and nulls stand in the middle of the second, and empty ends the short third one.
    std::vector<Row> kinds = WithRow(10, 3, edges);
    kinds[5] = more;
    kinds[6] = nulls;
    kinds[9] = empty;
    Row none = Good(50);
    none.status = SQL_ROW_NOROW;
    Row deleted = Good(51);
    deleted.status = SQL_ROW_DELETED;
    // Nine rows with one marked as none and one as deleted leave seven to read.
    std::vector<Row> skipped = WithRow(9, 1, none);
    skipped[6] = deleted;
    Row unreadable = Good(60);
    unreadable.status = SQL_ROW_ERROR;
    // The overlong value of row 5 comes before the unreadable row 7 of the same block.
    std::vector<Row> twoErrors = WithRow(12, 4, WithCell(5, Overlong()));
    twoErrors[6] = unreadable;
    // A failing row at index 5 leaves five rows read, and the message, which counts from 1, calls
    // it row 6.
    return {
        {"EveryKindEdgeValuesAndNulls", kinds, 10, ""},
        {"RowsMarkedAsNoneOrDeletedAreSkipped", skipped, 7, ""},
        {"RowTheDriverCouldNotRead", WithRow(11, 5, unreadable), 5, "could not read row 6 of the result"},
        {"ValueTheDriverDidNotWrite", WithRow(11, 6, WithCell(2, Unwritten())), 6, "gave no value for column 3"},
        {"ValueLongerThanReported", WithRow(11, 9, WithCell(5, Overlong())), 9, "type 8: "},
        {"UnreadableDecimal", WithRow(11, 1, WithCell(3, Chars("1.5"))), 1, "\"1.5\" for column 4"},
        // A date the extract cannot hold fails naming its column; only the all-zero date is NULL.
        {"InvalidDate", WithRow(11, 2, WithCell(6, Day(2023, 2, 29))), 2, "\"2023-2-29\" for column 7"},
        {"DateOfYearZero", WithRow(11, 7, WithCell(6, Day(0, 1, 1))), 7, "\"0-1-1\" for column 7"},
        {"TimestampBeforeTheCommonEra", WithRow(11, 8, WithCell(7, Stamp(-44, 3, 15, 0))), 8,
            "\"-44-3-15 23:59:58.0\" for column 8"},
        {"TimestampFractionOfASecondOrMore", WithRow(11, 3, WithCell(7, Stamp(2024, 1, 1, 1000000000))), 3,
            "for column 8"},
        {"EarliestErrorOfABlockWins", twoErrors, 4, "column 6 (\"label\") as at most 8 long"},
        {"NoRows", {}, 0, ""},
    };
}

TEST_F(OdbcTupleSourceBlocks, GiveTheTuplesValuesAndErrors)
{
    for (const BlockCase &blockCase : BlockCases()) {
        SCOPED_TRACE(blockCase.name);
        m_api.columns = kColumns;
        // This source is read to its end and released within the statement, before the next Run
        // replaces the rows under it.
        const ReadResult tuples = ReadTuples(*Run(blockCase.rows, 4));
        // Started with 1024 rows to a fetch, so that the later check for 4 shows that making the
        // blocks brought the size down.
        const RefCntPtr<OdbcTupleSource> source = Run(blockCase.rows, 1024);
        ASSERT_TRUE(source->CanReadBlocks());
        const ReadResult blocks = ReadBlocks(*source, 4);
        EXPECT_EQ(m_api.statementAttributes.at(SQL_ATTR_ROW_ARRAY_SIZE), 4u);
        // The two interfaces are held against each other first. The expected count and message are
        // then checked on the tuples alone, which covers the blocks too when both agree.
        EXPECT_EQ(blocks.rows, tuples.rows);
        EXPECT_EQ(blocks.error, tuples.error);
        EXPECT_EQ(tuples.rows.size(), blockCase.rowsRead);
        if (*blockCase.error == '\0')
            EXPECT_EQ(tuples.error, "");
        else
            EXPECT_NE(tuples.error.find(blockCase.error), std::string::npos) << tuples.error;
    }
}

TEST_F(OdbcTupleSourceBlocks, DecimalsAreTheNearestDoubleOfTheirText)
{
    // Short plain texts take a fast way; every text must give what from_chars gives, bit for bit.
    const char *texts[] = {"12.50", "-1234.56", "0.1", "0.3", "999999999999999", "-99999999999.9999",
        "1234567890123.45", "9007199254740993", "1234567890123456.7", "0.000000000000001", ".5", "1.", "-0.00",
        "00000000000000012.5", "1e2", "-2.5E-3", "NaN", "inf", "-Infinity", "123456789012345678901234567890.5"};
    std::vector<Row> rows;
    for (const char *text : texts) {
        Row row = Good(1);
        // Cell 2 is the numeric(15,2) column that is read as a real. The values are not rounded to
        // its scale: 0.000000000000001 must come out whole.
        row.cells[2] = Chars(text);
        rows.push_back(row);
    }
    m_api.columns = kColumns;
    const RefCntPtr<OdbcTupleSource> source = Run(rows, 4);
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(source->HasMoreTuples());
        const DataValue value = source->NextTuple()->GetDataValue(2);
        double expected = 0;
        // from_chars takes neither a leading plus nor blanks, so the texts above have none; the
        // edge rows cover those.
        std::from_chars(text, text + std::strlen(text), expected);
        ASSERT_EQ(value.GetDataType(), DT_REAL);
        EXPECT_EQ(RealText(value.GetReal()), RealText(expected));
        // RealText drops the sign of a NaN, so the sign is compared on its own.
        EXPECT_EQ(std::signbit(value.GetReal()), std::signbit(expected));
        // Precision and scale come from the column, not from the digits of the text.
        EXPECT_EQ(value.GetPrecision(), 15);
        EXPECT_EQ(value.GetScale(), 2);
    }
    for (const char *unreadable : {"-", ".", "1.2.3", "12-", "--1", "1 2"}) {
        SCOPED_TRACE(unreadable);
        const std::vector<Row> badRows = WithRow(1, 0, WithCell(2, Chars(unreadable)));
        EXPECT_NE(ReadTuples(*Run(badRows, 4)).error.find("for column 3"), std::string::npos);
    }
}

TEST_F(OdbcTupleSourceBlocks, TuplesHeldByTheReaderKeepTheirValues)
{
    // A tuple is refilled for the next row only once its reader has let it go.
    m_api.columns = kColumns;
    std::vector<Row> rows;
    for (SQLBIGINT id = 1; id <= 9; ++id) {
        Row row = Good(id);
        // The ids 3, 6 and 9 are null, and the other labels grow from 1 to 8 characters, the
        // column's full size. A tuple refilled too early would show a label of another length, or
        // a null in the wrong place.
        row.cells[5] = id % 3 == 0 ? Null() : Wide(std::u16string(static_cast<std::size_t>(id), u'a'));
        rows.push_back(row);
    }
    const ReadResult oneByOne = ReadTuples(*Run(rows, 4));
    const RefCntPtr<OdbcTupleSource> source = Run(rows, 4);
    // Every other row is kept; the ones between are let go before the next is read.
    std::vector<RefCntPtr<Tuple>> held;
    // A tuple that is not moved into held loses its last reference here at the end of the loop
    // body, before HasMoreTuples is asked again. Of the rows 0 to 8 the even ones are kept, five
    // in all.
    for (std::size_t rowIndex = 0; source->HasMoreTuples(); ++rowIndex) {
        RefCntPtr<Tuple> tuple = source->NextTuple();
        if (rowIndex % 2 == 0)
            held.push_back(std::move(tuple));
    }
    ASSERT_EQ(held.size(), 5u);
    for (std::size_t index = 0; index < held.size(); ++index) {
        SCOPED_TRACE(index);
        // The tuple held at index 2 is row 4 of the full reading, with the id 5.
        const std::vector<std::string> &expected = oneByOne.rows[2 * index];
        EXPECT_EQ(held[index]->GetDataValue(0).GetInt(), static_cast<int64_t>(2 * index + 1));
        EXPECT_EQ(held[index]->GetDataValue(5).IsNull(), expected[5] == "null");
        if (!held[index]->GetDataValue(5).IsNull()) {
            EXPECT_EQ("t:" + held[index]->GetDataValue(5).GetString().toUtf8(), expected[5]);
        }
    }
}

TEST_F(OdbcTupleSourceBlocks, ReadOnlyBoundColumnsOfTheKindsTheyCover)
{
    struct KindCase
    {
        const char *name;
        ScriptedOdbcApi::Column column;
        bool blocks;
    };
    // A single column outside the covered kinds turns block reading off for the whole result. The
    // texts of 4000 and 4001 characters mark both sides of the longest one that is bound.
    const KindCase cases[] = {
        {"Bigint", {u"c", SQL_BIGINT, 19, 0, SQL_NULLABLE, false}, true},
        {"Double", {u"c", SQL_DOUBLE, 15, 0, SQL_NULLABLE, false}, true},
        {"Decimal", {u"c", SQL_DECIMAL, 65, 30, SQL_NULLABLE, false}, true},
        {"Text", {u"c", SQL_WVARCHAR, 4000, 0, SQL_NULLABLE, false}, true},
        {"Date", {u"c", SQL_TYPE_DATE, 10, 0, SQL_NULLABLE, false}, true},
        {"Timestamp", {u"c", SQL_TYPE_TIMESTAMP, 26, 6, SQL_NULLABLE, false}, true},
        {"Boolean", {u"c", SQL_BIT, 1, 0, SQL_NULLABLE, false}, false},
        {"Time", {u"c", SQL_TYPE_TIME, 8, 0, SQL_NULLABLE, false}, false},
        {"Binary", {u"c", SQL_VARBINARY, 16, 0, SQL_NULLABLE, false}, false},
        {"LongText", {u"c", SQL_WLONGVARCHAR, 8190, 0, SQL_NULLABLE, false}, false},
        {"TextTooLongToBind", {u"c", SQL_WVARCHAR, 4001, 0, SQL_NULLABLE, false}, false},
    };
    for (const KindCase &kindCase : cases) {
        SCOPED_TRACE(kindCase.name);
        // Beside a column that blocks cover, so the case's column decides.
        m_api.columns = {{u"id", SQL_BIGINT, 19, 0, SQL_NULLABLE, false}, kindCase.column};
        // No rows are needed, since the answer comes from the columns before anything is fetched.
        EXPECT_EQ(Run({}, 16)->CanReadBlocks(), kindCase.blocks);
    }
}

TEST_F(OdbcTupleSourceBlocks, RowsFetchedAsTuplesStayTuples)
{
    m_api.columns = kColumns;
    const RefCntPtr<OdbcTupleSource> source = Run(WithRow(6, 0, Good(1)), 4);
    // Asking for a tuple already fetches rows into the tuple buffers. Blocks started now would
    // miss them, so the source must refuse blocks and still give all six rows as tuples.
    ASSERT_TRUE(source->HasMoreTuples());
    EXPECT_FALSE(source->CanReadBlocks());
    EXPECT_EQ(ReadTuples(*source).rows.size(), 6u);
}

TEST_F(OdbcTupleSourceBlocks, BlocksKeepToTheFetchBound)
{
    // 4000 characters of up to two code units: 16 010 bytes a row with its indicator.
    m_api.columns = {{u"wide", SQL_WVARCHAR, 4000, 0, SQL_NULLABLE, false}};
    const RefCntPtr<OdbcTupleSource> source = Run({}, 16);
    source->MakeBlock(100000, SIZE_MAX);
    // The bound is 16 777 216 bytes, which at 16 010 a row allows 1047 rows. The lower limit of
    // 500 catches a bound that cuts far more than it must.
    const SQLULEN rows = m_api.statementAttributes.at(SQL_ATTR_ROW_ARRAY_SIZE);
    EXPECT_GT(rows, 500u);
    EXPECT_LE(rows * 16010, 16u << 20);
}

TEST_F(OdbcTupleSourceBlocks, BlocksKeepToTheCallersBound)
{
    m_api.columns = {{u"wide", SQL_WVARCHAR, 4000, 0, SQL_NULLABLE, false}};
    const RefCntPtr<OdbcTupleSource> source = Run({}, 16);
    const TupleBlock &block = source->MakeBlock(100000, 1u << 20);
    // 1 048 576 bytes at 16 010 a row allow at most 65 rows, so the result has to lie between 51
    // and 65.
    const SQLULEN rows = m_api.statementAttributes.at(SQL_ATTR_ROW_ARRAY_SIZE);
    // The driver writes as many rows as the attribute says, so it must never be larger than the
    // block's capacity.
    EXPECT_EQ(block.GetRowCapacity(), rows);
    EXPECT_GT(rows, 50u);
    EXPECT_LE(block.GetByteCount(), 1u << 20);
    // Never no row, however small the bound.
    EXPECT_EQ(Run({}, 16)->MakeBlock(100000, 1).GetRowCapacity(), 1u);
}

} // namespace
