/*
 * Checks the binary tuple block from both sides: what BinaryTupleWriter writes must come back from
 * BinaryTupleReader, and damaged blocks must end in a typed exception that adds no rows. The
 * parameterized tests write boundary values under several wire versions and flags, read them back,
 * and then read every prefix of the block. The block tests assemble headers and tuples byte by
 * byte to reach states the writer refuses to produce. The last tests cover the writer's own
 * refusals, the handover of a message's bytes, and a sweep that alters one byte at a time.
 */
#include "platform/cordata/BinaryTupleReader.h"
#include "platform/cordata/BinaryTupleWriter.h"
#include "platform/cordata/Message.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corquery/MetadataRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>

namespace {

using Rows = std::vector<RefCntPtr<Tuple>>;

// The defaults of -1 are what a real carries when its block holds no precision and scale, so
// Expected can build its result by leaving them out.
DataValue Real(double value, int8_t precision = -1, int8_t scale = -1)
{
    DataValue real;
    real.SetDecimal(value, precision, scale);
    return real;
}

// One column of every type, strings in a collation of their own, then a column of unknown type.
std::vector<MetadataRecord> AllTypeColumns()
{
    std::vector<MetadataRecord> columns = {
        MetadataRecord(MetadataRecordClass::Column, u"i", OLEDBType::DBTYPE_I8, DT_INTEGER),
        MetadataRecord(MetadataRecordClass::Column, u"r", OLEDBType::DBTYPE_R8, DT_REAL),
        MetadataRecord(MetadataRecordClass::Column, u"s", OLEDBType::DBTYPE_WSTR, DT_STRING),
        MetadataRecord(MetadataRecordClass::Column, u"ts", OLEDBType::DBTYPE_DBTIMESTAMP, DT_DATETIME),
        MetadataRecord(MetadataRecordClass::Column, u"b", OLEDBType::DBTYPE_BOOL, DT_BOOLEAN),
        MetadataRecord(MetadataRecordClass::Column, u"d", OLEDBType::DBTYPE_DBDATE, DT_DATE),
        MetadataRecord(MetadataRecordClass::Column, u"u", OLEDBType::DBTYPE_EMPTY, DT_UNKNOWN),
    };
    // The header holds one type byte for a column and no collation, so strings read back can only
    // get theirs from the column list given to the reader.
    columns[2].SetCollation(Collation(u"LEN_RUS", Collation::CaseSensitive));
    return columns;
}

RefCntPtr<Tuple> Row(std::vector<DataValue> values)
{
    return RefCntPtr<Tuple>(new Tuple(std::move(values)));
}

// Boundary values of every type, and nulls and other special values in every column.
Rows BoundaryRows(const Collation &stringCollation)
{
    const double inf = std::numeric_limits<double>::infinity();
    // A column of unknown type accepts special values only, so the rows below can put nothing but
    // nulls and errors there.
    const DataValue nullUnknown = DataValue::MakeNull(DT_UNKNOWN);
    // Several values sit next to a trap: the date-time in the second row is one microsecond before
    // 1970, the text "%null%" has to stay an ordinary string, and the time of day in the fourth
    // row has to come back without gaining a date. The 300-character string has a length that does
    // not fit in one byte.
    return {
        Row({DataValue(std::numeric_limits<int64_t>::max()), Real(std::numeric_limits<double>::max(), 18, 4),
            DataValue(stringCollation, u""), DataValue(DateTime(1, 1, 1)), DataValue(true),
            DataValue(DateTime(1, 1, 1), DT_DATE), nullUnknown}),
        Row({DataValue(std::numeric_limits<int64_t>::min()), Real(std::numeric_limits<double>::quiet_NaN()),
            DataValue(stringCollation, u"\U0001F600 caf\u00E9 \u20AC"),
            DataValue(DateTime(1969, 12, 31, 23, 59, 59, 0.999999)), DataValue(false),
            DataValue(DateTime(1969, 7, 20), DT_DATE), nullUnknown}),
        Row({DataValue(0), Real(-inf), DataValue(stringCollation, TString(300, u'x')),
            DataValue(DateTime(2038, 1, 19, 3, 14, 8, 0.000001)), DataValue::MakeNull(DT_BOOLEAN),
            DataValue(DateTime(9999, 12, 31), DT_DATE),
            DataValue::MakeSpecial(DataValueTypes::SPECIAL_ERROR, DT_UNKNOWN)}),
        Row({DataValue::MakeNull(DT_INTEGER), Real(inf), DataValue::MakeNull(DT_STRING),
            DataValue(DateTime::FromTimeOfDay(23, 59, 59, 999999)), DataValue(true), DataValue::MakeNull(DT_DATE),
            nullUnknown}),
        Row({DataValue(-1), Real(-0.0), DataValue(stringCollation, u"%null%"),
            DataValue::MakeSpecial(DataValueTypes::SPECIAL_ERROR, DT_DATETIME), DataValue(false),
            DataValue(DateTime(2000, 2, 29), DT_DATE), nullUnknown}),
    };
}

// The index of a boundary equals the number of whole tuples before it: index 0 is the bare header,
// and the five boundary rows give six entries. The prefix test depends on this.
Message WriteBlock(const BinaryTupleWriter &writer, const Rows &rows, std::vector<size_t> *boundaries = nullptr)
{
    Message message;
    writer.WriteHeader(message);
    if (boundaries)
        boundaries->push_back(message.size());
    for (const RefCntPtr<Tuple> &row : rows) {
        writer.WriteTuple(message, row);
        if (boundaries)
            boundaries->push_back(message.size());
    }
    return message;
}

// A value as it must come back: in the column's type, without precision and scale unless the
// block carries them.
DataValue Expected(const DataValue &written, DataType columnType, uint32_t flags)
{
    // A special value is stored as a tag and a kind without a type, so the reader gives it the
    // type of its column whatever type it was written with.
    if (written.IsSpecial())
        return DataValue::MakeSpecial(written.GetSpecial(), columnType);
    // Going through GetReal drops precision and scale: the first row's Real(max, 18, 4) is
    // expected back as Real(max, -1, -1) when the flag is not set.
    if (written.GetDataType() == DT_REAL && !(flags & BinaryTupleWriter::FLAG_REAL_PRECISION))
        return Real(written.GetReal());
    return written;
}

struct FormatCase
{
    VersionNumber wireFormat;
    uint32_t flags;
};

// GoogleTest finds this function through the argument's namespace and uses it in failure messages;
// without it the parameter would be shown as raw bytes.
void PrintTo(const FormatCase &format, std::ostream *out)
{
    *out << "wire " << format.wireFormat.GetAsString().toUtf8() << " flags " << format.flags;
}

// Test names may hold only letters, digits and underscores and must be unique within the suite.
// The dots of a full version are not allowed, so the major number is used, as in "Wire2Flags5";
// two cases with the same major number and flags would clash.
std::string FormatName(const ::testing::TestParamInfo<FormatCase> &info)
{
    return "Wire" + std::to_string(info.param.wireFormat.GetNumber(0)) + "Flags" + std::to_string(info.param.flags);
}

class TupleStreamTest : public ::testing::TestWithParam<FormatCase>
{ };

TEST_P(TupleStreamTest, EveryTypeRoundTripsWithBoundaryValuesAndNulls)
{
    const std::vector<MetadataRecord> columns = AllTypeColumns();
    BinaryTupleWriter writer(GetParam().wireFormat, columns);
    // The flags are part of the header, which WriteBlock writes first, so they have to be set
    // before it is called.
    writer.SetFlags(GetParam().flags);
    const Rows rows = BoundaryRows(columns[2].GetCollation());
    const Message message = WriteBlock(writer, rows);

    Rows back;
    BinaryTupleReader(columns).ReadTuples(message, back);
    ASSERT_EQ(back.size(), rows.size());
    for (size_t rowIndex = 0; rowIndex < rows.size(); ++rowIndex) {
        for (size_t columnIndex = 0; columnIndex < columns.size(); ++columnIndex) {
            const DataValue expected = Expected(
                rows[rowIndex]->GetDataValue(columnIndex), columns[columnIndex].GetLocalType(), GetParam().flags);
            // The values are compared as DataValue because the second row holds a NaN, which a
            // plain comparison of doubles would report as different from itself.
            EXPECT_TRUE(back[rowIndex]->GetDataValue(columnIndex) == expected)
                << "row " << rowIndex << " column " << columnIndex;
        }
    }
}

TEST_P(TupleStreamTest, EveryPrefixIsRefusedOrAWholeShorterBlock)
{
    const std::vector<MetadataRecord> columns = AllTypeColumns();
    BinaryTupleWriter writer(GetParam().wireFormat, columns);
    writer.SetFlags(GetParam().flags);
    std::vector<size_t> boundaries; // header end, then the end of each tuple
    const Message message = WriteBlock(writer, BoundaryRows(columns[2].GetCollation()), &boundaries);
    const BinaryTupleReader reader(columns);

    // Both ends are included. Length 0 is not a boundary, so an empty input must throw, and the
    // full size is the last boundary, so the whole block must still be read.
    for (size_t length = 0; length <= message.size(); ++length) {
        // Only the bytes of the prefix exist, so a read past them is caught by the sanitizers.
        const std::vector<unsigned char> prefix(message.data(), message.data() + length);
        Rows rows = {Row({})}; // a row already buffered must survive a refused block
        const auto boundary = std::find(boundaries.begin(), boundaries.end(), length);
        if (boundary == boundaries.end()) {
            EXPECT_THROW(reader.ReadTuples(prefix.data(), prefix.size(), rows), DataSourceException) << length;
            EXPECT_EQ(rows.size(), 1u) << "a cut block must yield no rows, length " << length;
            continue;
        }
        ASSERT_NO_THROW(reader.ReadTuples(prefix.data(), prefix.size(), rows)) << length;
        // The reader appends to the rows it is given, so the buffered row counts too: the bare
        // header gives 1 + 0 rows and the whole block 1 + 5.
        EXPECT_EQ(rows.size(), 1u + static_cast<size_t>(boundary - boundaries.begin())) << length;
    }
}

// Flags are combined as bits: 1 asks for a row marker, 2 stores strings as UTF-16, and 8 is
// refused as unknown. The values 0 and 7 cover none and all of the three accepted bits. A new case
// needs a pair of major version and flags not used here yet, because FormatName builds the test
// name from these two.
INSTANTIATE_TEST_SUITE_P(WireFormats, TupleStreamTest,
    ::testing::Values(FormatCase{VersionNumber(1, 0, 0), 0}, FormatCase{VersionNumber(1, 0, 0), 3},
        FormatCase{VersionNumber(2, 0, 0), 4}, FormatCase{VersionNumber(2, 0, 0), 5},
        FormatCase{VersionNumber(3, 0, 0), 7}),
    FormatName);

// A block written by hand, so that the header and the lengths can be made what no writer writes.
class TupleStreamBlockTest : public ::testing::Test
{
protected:
    // The block is little-endian whatever the machine, so the bytes are split by shifting instead
    // of being copied from memory: 0x0102 becomes 02 01.
    void PutU16(uint16_t value)
    {
        bytes.push_back(static_cast<unsigned char>(value & 0xFF));
        bytes.push_back(static_cast<unsigned char>(value >> 8));
    }
    void PutU32(uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<unsigned char>((value >> shift) & 0xFF));
    }
    // The cast to unsigned comes before the shift so that a negative value shifts in zeros in a
    // well-defined way. The bytes are those of two's complement, lowest first, so -1 gives eight
    // bytes of 0xFF.
    void PutI64(int64_t value)
    {
        for (int shift = 0; shift < 64; shift += 8)
            bytes.push_back(static_cast<unsigned char>((static_cast<uint64_t>(value) >> shift) & 0xFF));
    }
    // Lays out 4 bytes of magic, three 16-bit version parts, 32-bit flags, a 32-bit column count
    // and one byte for each type, so a header for one column takes 19 bytes. The column count is
    // taken from the list and therefore agrees with the type bytes. The magic must point to at
    // least 4 characters, since exactly 4 are copied.
    void Header(std::vector<DataType> types, uint32_t flags = 0, uint16_t major = 3, const char *magic = "CVTB")
    {
        bytes.insert(bytes.end(), magic, magic + 4);
        PutU16(major);
        PutU16(0);
        PutU16(0);
        PutU32(flags);
        PutU32(static_cast<uint32_t>(types.size()));
        for (DataType type : types)
            bytes.push_back(type);
    }
    // Reads the block for the given column types; the message of the exception, or empty on success.
    std::string Read(std::vector<DataType> types)
    {
        std::vector<BinaryTupleWriter::Column> columns;
        for (DataType type : types)
            columns.push_back({type, Collation()});
        // The reader appends, so rows of an earlier call are removed first. The check in the catch
        // block then proves that a refused block added nothing.
        rows.clear();
        try {
            BinaryTupleReader(columns).ReadTuples(Message(bytes), rows);
        } catch (const DataSourceException &exception) {
            EXPECT_EQ(exception.GetType(), 4);
            EXPECT_TRUE(rows.empty());
            return exception.GetMessage().toUtf8();
        }
        // An accepted block gives an empty text, in which no expected phrase can be found, so the
        // refusal tests also fail when a bad block is read without complaint.
        return std::string();
    }

    std::vector<unsigned char> bytes;
    Rows rows;
};

// Each case spoils one property of the header and keeps the rest valid, so the phrase found tells
// which check refused it. No tuple follows, because a correct header on its own would be accepted
// as a block without rows. Columns are counted from zero in the messages: "column 1" is the second
// one.
TEST_F(TupleStreamBlockTest, RefusesForeignAndMismatchedHeaders)
{
    struct Case
    {
        const char *name;
        const char *magic;
        uint16_t major;
        uint32_t flags;
        std::vector<DataType> written;
        std::vector<DataType> expected;
        const char *message;
    };
    const Case cases[] = {
        {"foreign magic", "PK\x03\x04", 3, 0, {DT_INTEGER}, {DT_INTEGER}, "wrong magic"},
        {"newer wire version", "CVTB", 4, 0, {DT_INTEGER}, {DT_INTEGER}, "unsupported wire version 4.0.0"},
        {"wire version zero", "CVTB", 0, 0, {DT_INTEGER}, {DT_INTEGER}, "unsupported wire version 0.0.0"},
        {"unknown flag", "CVTB", 3, 8, {DT_INTEGER}, {DT_INTEGER}, "unknown flags 8"},
        {"fewer columns", "CVTB", 3, 0, {DT_INTEGER}, {DT_INTEGER, DT_STRING}, "has 1 columns where 2 are expected"},
        {"more columns", "CVTB", 3, 0, {DT_INTEGER, DT_STRING}, {DT_INTEGER}, "has 2 columns where 1 are expected"},
        {"other column type", "CVTB", 3, 0, {DT_INTEGER, DT_REAL}, {DT_INTEGER, DT_STRING},
            "column 1 has type 1 where 2 is expected"},
    };
    for (const Case &testCase : cases) {
        bytes.clear();
        Header(testCase.written, testCase.flags, testCase.major, testCase.magic);
        const std::string message = Read(testCase.expected);
        EXPECT_NE(message.find(testCase.message), std::string::npos) << testCase.name << ": " << message;
    }
}

TEST_F(TupleStreamBlockTest, HugeLengthsAreRefusedBeforeAnyAllocation)
{
    // A string claiming 4 GiB in a block of a few bytes.
    Header({DT_STRING});
    bytes.push_back(BinaryTupleWriter::kTagValue);
    PutU32(0xFFFFFFFFu);
    bytes.insert(bytes.end(), {'a', 'b'});
    EXPECT_NE(Read({DT_STRING}).find("ends inside a string"), std::string::npos);

    // A column count of four billion is refused by the count check, before the types are read.
    bytes.clear();
    // This header is put together by hand because Header takes its count from the list of types
    // and so cannot claim more columns than it writes.
    bytes.insert(bytes.end(), {'C', 'V', 'T', 'B'});
    PutU16(1);
    PutU16(0);
    PutU16(0);
    PutU32(0);
    PutU32(0xFFFFFFFFu);
    EXPECT_NE(Read({DT_STRING}).find("has 4294967295 columns"), std::string::npos);
}

TEST_F(TupleStreamBlockTest, RefusesMalformedValues)
{
    struct Case
    {
        const char *name;
        DataType type;
        uint32_t flags;
        std::vector<unsigned char> tuple;
        const char *message;
    };
    // Gives the same byte order as PutI64 but returns the bytes, so that they can be used inside
    // the table's initializer.
    const auto i64 = [](int64_t value) {
        std::vector<unsigned char> out;
        for (int shift = 0; shift < 64; shift += 8)
            out.push_back(static_cast<unsigned char>((static_cast<uint64_t>(value) >> shift) & 0xFF));
        return out;
    };
    // Takes the first part by value because it appends to it and returns it. Nested calls build a
    // date-time tuple from a tag, eight bytes of value and one flag byte.
    const auto concat = [](std::vector<unsigned char> first, const std::vector<unsigned char> &second) {
        first.insert(first.end(), second.begin(), second.end());
        return first;
    };
    // One day in microseconds, 86,400,000,000, which does not fit in 32 bits, hence the LL
    // suffixes. A time of day runs from 0 to day - 1, so day itself is the first value that is too
    // long, and day + 1 as a date lies one microsecond past a midnight.
    const int64_t day = 86400LL * 1000000LL;
    // A tuple opens with a tag: 0 for a value, 1 for a special value followed by its kind. In a
    // date-time the last byte decides how the number is judged: 1 checks it as a date with its
    // range of years, 0 as a time of day, and 3 is neither. The UTF-16 case claims 3 bytes and
    // supplies all 3, so only the odd length can be the reason for refusing it.
    const Case cases[] = {
        {"unknown tag", DT_INTEGER, 0, {7}, "unknown value tag 7"},
        {"special of kind zero", DT_INTEGER, 0, {1, 0}, "special value of kind 0"},
        {"special of an undefined kind", DT_INTEGER, 0, {1, 2}, "kind 2, which the platform does not define"},
        {"special of the last kind", DT_STRING, 0, {1, 255}, "kind 255, which the platform does not define"},
        {"boolean two", DT_BOOLEAN, 0, {0, 2}, "boolean other than 0 or 1"},
        {"missing row marker", DT_BOOLEAN, 1, {0, 1}, "without its row marker"},
        {"odd UTF-16 length", DT_STRING, 2, {0, 3, 0, 0, 0, 'a', 0, 'b'}, "odd number of bytes"},
        {"date not at midnight", DT_DATE, 0, concat({0}, i64(day + 1)), "not at midnight"},
        {"date after 9999", DT_DATE, 0, concat({0}, i64(std::numeric_limits<int64_t>::max())), "outside the years"},
        {"date-time before year 1", DT_DATETIME, 0, concat(concat({0}, i64(std::numeric_limits<int64_t>::min())), {1}),
            "outside the years"},
        {"time of day too long", DT_DATETIME, 0, concat(concat({0}, i64(day)), {0}), "malformed time of day"},
        {"date flag three", DT_DATETIME, 0, concat(concat({0}, i64(0)), {3}), "malformed time of day"},
        {"value in unknown column", DT_UNKNOWN, 0, {0}, "special values only"},
        {"integer cut short", DT_INTEGER, 0, {0, 1, 2, 3}, "ends inside an integer"},
    };
    for (const Case &testCase : cases) {
        bytes.clear();
        Header({testCase.type}, testCase.flags);
        bytes.insert(bytes.end(), testCase.tuple.begin(), testCase.tuple.end());
        const std::string message = Read({testCase.type});
        EXPECT_NE(message.find(testCase.message), std::string::npos) << testCase.name << ": " << message;
    }
}

TEST_F(TupleStreamBlockTest, InvalidUtf8BecomesReplacementCharacters)
{
    Header({DT_STRING});
    bytes.push_back(BinaryTupleWriter::kTagValue);
    PutU32(3);
    // 0xC3 opens a two-byte sequence, but 'z' cannot continue one. Only the broken lead byte is
    // replaced and 'z' is kept, so three bytes give three characters and the row is still
    // accepted.
    bytes.insert(bytes.end(), {'a', 0xC3, 'z'});
    ASSERT_EQ(Read({DT_STRING}), "");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->GetDataValue(0).GetString(), u"a\uFFFDz");
}

TEST_F(TupleStreamBlockTest, HeaderOnlyBlockHasNoRowsButNoBytesIsRefused)
{
    Header({DT_INTEGER});
    EXPECT_EQ(Read({DT_INTEGER}), "");
    EXPECT_TRUE(rows.empty());
    bytes.clear();
    // A result without rows still has its header, so an input of zero bytes can be told apart from
    // it and is refused.
    EXPECT_NE(Read({DT_INTEGER}).find("ends inside the header"), std::string::npos);
}

// A tuple without columns has no values to store, yet it must leave a trace in the block, since
// the reader has nothing else to count rows by.
TEST(TupleStreamWriterTest, RowsWithoutColumnsAreStillCounted)
{
    BinaryTupleWriter writer(VersionNumber(3, 0, 0), std::vector<BinaryTupleWriter::Column>{});
    const Message message = WriteBlock(writer, {Row({}), Row({}), Row({})});
    Rows rows;
    BinaryTupleReader(std::vector<BinaryTupleWriter::Column>{}).ReadTuples(message, rows);
    EXPECT_EQ(rows.size(), 3u);
}

TEST(TupleStreamWriterTest, RefusesTuplesThatDoNotFitAndLeavesTheMessage)
{
    const std::vector<MetadataRecord> columns = {
        MetadataRecord(MetadataRecordClass::Column, u"i", OLEDBType::DBTYPE_I8, DT_INTEGER),
        MetadataRecord(MetadataRecordClass::Column, u"s", OLEDBType::DBTYPE_WSTR, DT_STRING),
    };
    BinaryTupleWriter writer(VersionNumber(2, 0, 0), columns);
    Message message;
    writer.WriteHeader(message);
    const size_t headerSize = message.size();
    EXPECT_THROW(writer.WriteTuple(message, Row({DataValue(1)})), DataSourceException);
    // The first value fits and the second does not, so the refusal comes with part of the tuple
    // already acceptable. The size check further down shows that no part of it stays in the
    // message.
    EXPECT_THROW(writer.WriteTuple(message, Row({DataValue(1), DataValue(2)})), DataSourceException);
    // A kind the platform does not define would make a block its readers refuse.
    EXPECT_THROW(
        writer.WriteTuple(message, Row({DataValue(1), DataValue::MakeSpecial(42, DT_STRING)})), DataSourceException);
    EXPECT_EQ(message.size(), headerSize);
    // Special values of any type fit any column.
    writer.WriteTuple(message, Row({DataValue::MakeNull(DT_STRING), DataValue()}));
    // Reading back the message that went through three refused writes shows that it is still a
    // valid block holding just the one accepted tuple.
    Rows rows;
    BinaryTupleReader(columns).ReadTuples(message, rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0]->GetDataValue(0) == DataValue::MakeNull(DT_INTEGER));
    // A default-constructed DataValue is written as a null and comes back with the type of the
    // string column.
    EXPECT_TRUE(rows[0]->GetDataValue(1) == DataValue::MakeNull(DT_STRING));

    // The whole version has to be supported, not just its major number: 1.0.0 can be written but
    // 1.5.0 cannot.
    EXPECT_THROW(BinaryTupleWriter(VersionNumber(1, 5, 0), columns), DataSourceException);
    // An unknown flag is a LogicException when a caller sets it on the writer, but a
    // DataSourceException when the reader meets it in a block.
    EXPECT_THROW(writer.SetFlags(8), LogicException);
}

TEST(TupleStreamWriterTest, Utf16StringsKeepUnpairedSurrogates)
{
    const std::vector<BinaryTupleWriter::Column> columns = {{DT_STRING, GetBinaryCollation()}};
    // The length is passed along with the text. The hexadecimal escape ends before 'z', which is
    // not a hexadecimal digit; a letter such as 'a' in its place would be taken into the escape.
    const TString broken(u"a\xD800z", 3);
    for (uint32_t flags : {0u, static_cast<uint32_t>(BinaryTupleWriter::FLAG_UTF16_STRINGS)}) {
        BinaryTupleWriter writer(VersionNumber(3, 0, 0), columns);
        writer.SetFlags(flags);
        Rows rows;
        BinaryTupleReader(columns).ReadTuples(
            WriteBlock(writer, {Row({DataValue(GetBinaryCollation(), broken)})}), rows);
        ASSERT_EQ(rows.size(), 1u);
        // UTF-8 cannot hold an unpaired surrogate; it comes back as the replacement character.
        EXPECT_EQ(rows[0]->GetDataValue(0).GetString(), flags ? broken : TString(u"a\uFFFDz")) << flags;
    }
}

TEST(TupleStreamWriterTest, MessageHandsItsBytesOver)
{
    BinaryTupleWriter writer(VersionNumber(1, 0, 0), std::vector<BinaryTupleWriter::Column>{{DT_BOOLEAN, Collation()}});
    Message message;
    writer.WriteHeader(message);
    writer.WriteTuple(message, Row({DataValue(true)}));
    const size_t written = message.size();
    std::vector<unsigned char> bytes;
    // The message receives the empty vector in exchange, so it ends up with size 0 while the bytes
    // keep their full count and still begin with the magic.
    message.swap_data(bytes);
    EXPECT_EQ(bytes.size(), written);
    EXPECT_EQ(message.size(), 0u);
    EXPECT_EQ(std::memcmp(bytes.data(), BinaryTupleWriter::kMagic, 4), 0);
    Message again(std::move(bytes));
    again.clear();
    EXPECT_TRUE(again.empty());
}

TEST(TupleStreamFuzzTest, ChangedBytesNeverCrashTheReader)
{
    // Every byte of a valid block set to a few telling values: each read must end in rows or in the
    // typed exception. Run under the sanitizers this is the fuzz target's seed corpus.
    const std::vector<MetadataRecord> columns = AllTypeColumns();
    BinaryTupleWriter writer(VersionNumber(3, 0, 0), columns);
    // With this flag the block also carries precision and scale, so their bytes are among those
    // altered below.
    writer.SetFlags(BinaryTupleWriter::FLAG_REAL_PRECISION);
    const Message message = WriteBlock(writer, BoundaryRows(columns[2].GetCollation()));
    const BinaryTupleReader reader(columns);
    size_t refused = 0;
    for (size_t position = 0; position < message.size(); ++position) {
        for (unsigned char replacement : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
            // A fresh copy for every change keeps exactly one byte different from the valid block,
            // so changes do not build on each other.
            std::vector<unsigned char> bytes = message.bytes();
            // Writing the value that is already there would only read the valid block again.
            if (bytes[position] == replacement)
                continue;
            bytes[position] = replacement;
            Rows rows;
            try {
                reader.ReadTuples(bytes.data(), bytes.size(), rows);
            } catch (const DataSourceException &) {
                // Since rows starts empty, this shows that tuples read before the damaged one are
                // not handed out.
                EXPECT_TRUE(rows.empty());
                ++refused;
            }
        }
    }
    // The exact number is left open, because many changes still give a valid block, such as
    // another letter inside a string. It cannot be zero in a working reader: any change to the
    // magic has to be refused.
    EXPECT_GT(refused, 0u);
}

} // namespace
