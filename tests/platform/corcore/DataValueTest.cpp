/*
 * Pins down how DataValue stores, compares, converts and prints its values, and how text is read
 * back into them. The format tests send values through DataValueFormatter and DataValueParser,
 * then compare with both operator== and Compare, which follow different rules. The value tests
 * cover special values, number conversion, the total order, inspector dispatch, and what happens
 * to text and collation on copy, move and reassignment. Two small inspectors expose what Accept
 * delivers: one logs the calls, the other keeps the address of the text.
 */
#include "platform/corcore/DataValue.h"
#include "platform/corcore/DataValueFormatter.h"
#include "platform/corcore/DataValueInspector.h"
#include "platform/corcore/DataValueParser.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corsys/CorvaneException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Precision and scale take part in equality, so a real made with the -1 defaults equals one parsed
// with -1 and -1, but not one that carries its own precision.
DataValue Real(double value, int8_t precision = -1, int8_t scale = -1)
{
    DataValue real;
    real.SetDecimal(value, precision, scale);
    return real;
}

DataValue Text(const char16_t *text)
{
    return DataValue(GetBinaryCollation(), TString(text));
}

// An empty expected text is still checked; just nullptr skips that check.
struct RoundTripCase
{
    const char *name;
    DataValue value;
    const char16_t *text; // the expected text form; nullptr when only the round trip is checked
};

// Boundary values of every type, with the text each must take.
std::vector<RoundTripCase> RoundTripCases()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A percent sign opens the spelling of special values, so a string that starts with one gets a
    // second in front: the string "%null%" is written "%%null%", and "%%" becomes "%%%". Reals
    // take just enough digits to be read back, as in 5e-324 for the smallest denormal. The last
    // argument of FromTimeOfDay counts microseconds, so 120 prints as .000120.
    return {
        {"int zero", DataValue(0), u"0"},
        {"int max", DataValue(std::numeric_limits<int64_t>::max()), u"9223372036854775807"},
        {"int min", DataValue(std::numeric_limits<int64_t>::min()), u"-9223372036854775808"},
        {"real tenth", Real(0.1), u"0.1"},
        {"real third", Real(1.0 / 3.0), u"0.3333333333333333"},
        {"real negative zero", Real(-0.0), u"-0"},
        {"real max", Real(std::numeric_limits<double>::max()), u"1.7976931348623157e+308"},
        {"real lowest", Real(std::numeric_limits<double>::lowest()), u"-1.7976931348623157e+308"},
        {"real denormal min", Real(std::numeric_limits<double>::denorm_min()), u"5e-324"},
        {"real epsilon", Real(std::numeric_limits<double>::epsilon()), nullptr},
        {"real 2^53+2", Real(9007199254740994.0), nullptr},
        {"real NaN", Real(nan), u"NaN"},
        {"real infinity", Real(inf), u"Infinity"},
        {"real minus infinity", Real(-inf), u"-Infinity"},
        {"real with precision", Real(12.345, 10, 3), u"12.345"},
        {"string empty", Text(u""), u""},
        {"string four-byte UTF-8", Text(u"\U0001F600 \u00E9\u20AC"), u"\U0001F600 \u00E9\u20AC"},
        {"string with blanks kept", Text(u"  padded  "), u"  padded  "},
        {"string like null", Text(u"%null%"), u"%%null%"},
        {"string like special", Text(u"%special:7%"), u"%%special:7%"},
        {"string leading percent", Text(u"%%"), u"%%%"},
        {"string other collation", DataValue(Collation(u"LEN_RUS", Collation::CaseSensitive), u"x"), u"x"},
        {"bool true", DataValue(true), u"true"},
        {"bool false", DataValue(false), u"false"},
        {"date first day", DataValue(DateTime(1, 1, 1), DT_DATE), u"0001-01-01"},
        {"date before 1970", DataValue(DateTime(1969, 12, 31), DT_DATE), u"1969-12-31"},
        {"date leap day", DataValue(DateTime(2000, 2, 29), DT_DATE), u"2000-02-29"},
        {"date after 2038", DataValue(DateTime(2038, 1, 20), DT_DATE), u"2038-01-20"},
        {"date last day", DataValue(DateTime(9999, 12, 31), DT_DATE), u"9999-12-31"},
        {"datetime whole second", DataValue(DateTime(1970, 1, 1, 0, 0, 0)), u"1970-01-01 00:00:00"},
        {"datetime microseconds", DataValue(DateTime(2024, 2, 29, 23, 59, 59, 0.999999)),
            u"2024-02-29 23:59:59.999999"},
        {"datetime before epoch", DataValue(DateTime(1901, 12, 13, 20, 45, 52, 0.000001)),
            u"1901-12-13 20:45:52.000001"},
        {"datetime past 2038", DataValue(DateTime(2038, 1, 19, 3, 14, 8)), u"2038-01-19 03:14:08"},
        {"datetime last instant", DataValue(DateTime(9999, 12, 31, 23, 59, 59, 0.999999)),
            u"9999-12-31 23:59:59.999999"},
        {"time of day", DataValue(DateTime::FromTimeOfDay(7, 8, 9, 120)), u"07:08:09.000120"},
        {"null integer", DataValue::MakeNull(DT_INTEGER), u"%null%"},
        {"null real", DataValue::MakeNull(DT_REAL), u"%null%"},
        {"null string", DataValue::MakeNull(DT_STRING), u"%null%"},
        {"null datetime", DataValue::MakeNull(DT_DATETIME), u"%null%"},
        {"null boolean", DataValue::MakeNull(DT_BOOLEAN), u"%null%"},
        {"null date", DataValue::MakeNull(DT_DATE), u"%null%"},
        {"null unknown", DataValue(), u"%null%"},
        {"error special", DataValue::MakeSpecial(DataValueTypes::SPECIAL_ERROR, DT_DATETIME), u"%special:7%"},
        {"special of other kind", DataValue::MakeSpecial(200, DT_STRING), u"%special:200%"},
    };
}

// The text holds just the value, so type, collation, precision and scale have to be handed to the
// parser separately for equality to hold.
TEST(DataValueFormatTest, EveryTypeRoundTripsExactlyThroughItsText)
{
    for (const RoundTripCase &testCase : RoundTripCases()) {
        const TString text = DataValueFormatter::Format(testCase.value);
        if (testCase.text) {
            EXPECT_EQ(static_cast<std::u16string>(text), std::u16string(testCase.text)) << testCase.name;
        }
        // The final true asks for an exception on unreadable text. The "%special:7%" row must
        // still come back as a value, since a spelled-out error is readable input.
        const DataValue back = DataValueParser::ParseGeneric(testCase.value.GetDataType(),
            testCase.value.GetCollation(), testCase.value.GetPrecision(), testCase.value.GetScale(), text, true);
        // The NaN row passes here too, so operator== cannot rest on comparing doubles alone, where
        // NaN is unequal to itself.
        EXPECT_TRUE(back == testCase.value) << testCase.name << ": read back as " << back.GetString().toUtf8();
        EXPECT_EQ(back.Compare(testCase.value), 0) << testCase.name;
    }
}

TEST(DataValueFormatTest, RealsKeepEveryBit)
{
    // A sweep over magnitudes catches a formatter that prints too few digits for some exponents.
    for (double value = 1e-300; value < 1e300; value *= 7.77) {
        // Some 670 magnitudes are tried, each with its negative and the nearest doubles on either
        // side. Neighbours differ by the smallest possible step, so one digit too few would read
        // back as the wrong one.
        for (double candidate : {value, -value, std::nextafter(value, 0.0), std::nextafter(value, 1e308)}) {
            const DataValue real = Real(candidate);
            const DataValue back =
                DataValueParser::ParseGeneric(DT_REAL, Collation(), -1, -1, DataValueFormatter::Format(real), true);
            ASSERT_TRUE(back == real) << candidate;
        }
    }
}

// These spellings are accepted on input though the formatter writes them differently. Fractions
// beyond six digits are cut, not rounded: .123456789 becomes .123456. Empty or blank text is null
// for the integer and date rows, whereas an empty string stays a string. A single leading percent
// is kept when the text does not spell a special value.
TEST(DataValueFormatTest, ParserReadsOtherSpellings)
{
    struct Case
    {
        const char *name;
        DataType type;
        const char16_t *text;
        DataValue expected;
    };
    const Case cases[] = {
        {"integer with blanks and plus", DT_INTEGER, u"  +42 ", DataValue(42)},
        {"empty integer is null", DT_INTEGER, u"", DataValue::MakeNull(DT_INTEGER)},
        {"blank date is null", DT_DATE, u"  ", DataValue::MakeNull(DT_DATE)},
        {"real exponent", DT_REAL, u"1E3", Real(1000.0)},
        {"real inf word", DT_REAL, u"-inf", Real(-std::numeric_limits<double>::infinity())},
        {"bool upper case", DT_BOOLEAN, u"TRUE", DataValue(true)},
        {"bool digit", DT_BOOLEAN, u"0", DataValue(false)},
        {"datetime with T", DT_DATETIME, u"2001-02-03T04:05:06", DataValue(DateTime(2001, 2, 3, 4, 5, 6))},
        {"datetime nanoseconds keep microseconds", DT_DATETIME, u"2001-02-03 04:05:06.123456789",
            DataValue(DateTime(2001, 2, 3, 4, 5, 6, 0.123456))},
        {"datetime date only is midnight", DT_DATETIME, u"2001-02-03", DataValue(DateTime(2001, 2, 3))},
        {"date from a date-time keeps the day", DT_DATE, u"2001-02-03 04:05:06",
            DataValue(DateTime(2001, 2, 3), DT_DATE)},
        {"string keeps single leading percent", DT_STRING, u"%abc", DataValue(Collation(), u"%abc")},
    };
    for (const Case &testCase : cases) {
        // Leaving out the last argument selects the mode that reports unreadable text as an error
        // value, which would then show up as a mismatch here.
        const DataValue value = DataValueParser::ParseGeneric(testCase.type, Collation(), -1, -1, testCase.text);
        EXPECT_TRUE(value == testCase.expected) << testCase.name << ": got " << value.GetString().toUtf8();
    }
}

// Each text goes through both modes of the parser: by default it yields an error value that keeps
// the requested type, and with the last argument true it throws.
TEST(DataValueFormatTest, UnreadableTextIsTheErrorValueOrThrows)
{
    struct Case
    {
        DataType type;
        const char16_t *text;
    };
    // Several rows guard against leaning on a lenient library reader: strtod takes "0x10" and
    // "nan(0x1)", and stops quietly at the end of the number in "infinity and more". Others have
    // the right shape but no valid value, such as 1e400, which exceeds a double, or February 29 in
    // 2023.
    const Case cases[] = {
        {DT_INTEGER, u"9223372036854775808"}, // one past the largest
        {DT_INTEGER, u"-9223372036854775809"},
        {DT_INTEGER, u"12abc"},
        {DT_INTEGER, u"1.5"},
        {DT_INTEGER, u"+-5"},
        {DT_INTEGER, u"- 5"},
        {DT_INTEGER, u"\u0661"}, // an Arabic-Indic digit
        {DT_REAL, u"1e400"},
        {DT_REAL, u"nan(0x1)"},
        {DT_REAL, u"0x10"},
        {DT_REAL, u"+-1.5"},
        {DT_REAL, u"infinity and more"},
        {DT_BOOLEAN, u"yes"},
        {DT_DATE, u"2023-02-29"},
        {DT_DATETIME, u"2024-01-01 24:00:00"},
        {DT_DATETIME, u"2024-13-01"},
        {DT_UNKNOWN, u"x"},
    };
    for (const Case &testCase : cases) {
        const DataValue value = DataValueParser::ParseGeneric(testCase.type, Collation(), -1, -1, testCase.text);
        EXPECT_TRUE(value.IsSpecial(DataValueTypes::SPECIAL_ERROR)) << TString(testCase.text).toUtf8();
        EXPECT_EQ(value.GetDataType(), testCase.type);
        EXPECT_THROW(
            DataValueParser::ParseGeneric(testCase.type, Collation(), -1, -1, testCase.text, true), CorvaneException);
    }
    EXPECT_EQ(DataValueParser::ParseInteger(u" -17 "), -17);
    EXPECT_THROW(DataValueParser::ParseInteger(u"seventeen"), CorvaneException);
    // ParseInteger returns a bare number and has no null to offer, so empty text throws here,
    // although ParseGeneric turns it into a null integer.
    EXPECT_THROW(DataValueParser::ParseInteger(u""), CorvaneException);
}

TEST(DataValueFormatTest, TypeNamesAreLookedUp)
{
    const std::pair<DataType, const char16_t *> names[] = {{DT_INTEGER, u"integer"}, {DT_REAL, u"real"},
        {DT_STRING, u"string"}, {DT_DATETIME, u"datetime"}, {DT_BOOLEAN, u"boolean"}, {DT_DATE, u"date"},
        {DT_UNKNOWN, u"unknown"}};
    for (const auto &[type, name] : names)
        EXPECT_EQ(LookupEnumName(DataValueFormatter::sDataTypeEncodings, static_cast<int8_t>(type)), name);

    // The table's text names no value, so the message is whole whether or not a caller gives one.
    const TString expected = LookupTStr(1237050406);
    // Rules out a bracketed id standing in for the message; the comparison below would otherwise
    // pass with the same placeholder on both sides.
    EXPECT_NE(expected.toUtf8(), "[[1237050406]]");
    for (const int8_t unknown : {int8_t(6), int8_t(7), int8_t(-1)}) {
        SCOPED_TRACE(static_cast<int>(unknown));
        try {
            LookupEnumName(DataValueFormatter::sDataTypeEncodings, unknown);
            // Reached just when the lookup returns normally, which would otherwise let the loop
            // pass unnoticed.
            ADD_FAILURE() << "not refused";
        } catch (const CorvaneException &error) {
            EXPECT_EQ(error.GetMessage().toUtf8(), expected.toUtf8());
            // A leftover %1 would mean the message expected an argument that nobody filled in.
            EXPECT_EQ(error.GetMessage().find(u"%1"), TString::npos);
        }
    }
}

// Since a null answers 0, false or an empty text, a caller has to ask IsSpecial to tell it from a
// real zero or an empty string.
TEST(DataValueTest, DefaultIsNullOfUnknownType)
{
    const DataValue value;
    EXPECT_TRUE(value.IsSpecial());
    EXPECT_TRUE(value.IsSpecial(DataValueTypes::SPECIAL_NULL));
    EXPECT_EQ(value.GetDataType(), DT_UNKNOWN);
    // A special value answers every reader with an empty answer instead of throwing.
    EXPECT_EQ(value.GetInt(), 0);
    EXPECT_FALSE(value.GetBool());
    EXPECT_TRUE(value.GetString().empty());
}

TEST(DataValueTest, SpecialValuesKeepKindAndType)
{
    const DataValue error = DataValue::MakeSpecial(DataValueTypes::SPECIAL_ERROR, DT_DATE);
    EXPECT_TRUE(error.IsSpecial());
    EXPECT_FALSE(error.IsSpecial(DataValueTypes::SPECIAL_NULL));
    EXPECT_EQ(error.GetSpecial(), DataValueTypes::SPECIAL_ERROR);
    EXPECT_EQ(error.GetDataType(), DT_DATE);
    // Equality covers both the kind and the type: an error is not a null of the same type, and
    // nulls of two types are not equal to each other.
    EXPECT_FALSE(error == DataValue::MakeNull(DT_DATE));
    EXPECT_FALSE(DataValue::MakeNull(DT_DATE) == DataValue::MakeNull(DT_DATETIME));
    // SPECIAL_NONE marks no special value at all, so asking to make one is an error in the calling
    // code.
    EXPECT_THROW(DataValue::MakeSpecial(DataValueTypes::SPECIAL_NONE, DT_DATE), LogicException);
}

// Reals lose their fraction toward zero, so -2.9 gives -2 and not -3. Values outside the 64-bit
// range stop at its nearest end and NaN gives 0; these need handling before any cast, because C++
// leaves such a conversion from double undefined.
TEST(DataValueTest, ReadersConvertBetweenNumberTypes)
{
    EXPECT_EQ(Real(-2.9).GetInt(), -2);
    EXPECT_EQ(Real(1e300).GetInt(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(Real(-1e300).GetInt(), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(Real(std::nan("")).GetInt(), 0);
    EXPECT_EQ(DataValue(true).GetInt(), 1);
    EXPECT_DOUBLE_EQ(DataValue(7).GetReal(), 7.0);
    EXPECT_TRUE(DataValue(5).GetBool());
    EXPECT_EQ(DataValue(12).GetString(), u"12");
    const DataValue date(DateTime(2020, 5, 6, 7, 8, 9), DT_DATE);
    EXPECT_EQ(date.GetDate(), DateTime(2020, 5, 6)); // the time of day is dropped
}

// The order runs null, error, numbers, text, datetime, boolean, date, with NaN after infinity.
// Integers must not be compared by converting them to double: the largest int64, the one below it
// and 9223372036854775808.0 would all round to the same double and tie. Text needs care as well,
// since U+1F600 starts with the unit D83D and would sort before U+E000 if plain UTF-16 units were
// compared.
TEST(DataValueTest, CompareOrdersAcrossKindsAndNumberTypes)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Each value sorts strictly before the next.
    const std::vector<DataValue> ascending = {
        DataValue::MakeNull(DT_INTEGER),
        DataValue::MakeNull(DT_STRING),
        DataValue::MakeSpecial(DataValueTypes::SPECIAL_ERROR, DT_INTEGER),
        Real(-inf),
        DataValue(std::numeric_limits<int64_t>::min()),
        Real(-1.5),
        DataValue(-1),
        Real(-0.5),
        DataValue(0),
        Real(0.25),
        DataValue(std::numeric_limits<int64_t>::max() - 1),
        DataValue(std::numeric_limits<int64_t>::max()),
        Real(9223372036854775808.0),
        Real(inf),
        Real(std::nan("")),
        Text(u""),
        Text(u"A"),
        Text(u"a"),
        // By code point: the characters from U+E000 up before those above U+FFFF.
        Text(u"\uE000"),
        Text(u"\uFF71"),
        Text(u"\U0001F600"),
        DataValue(DateTime(1969, 1, 1)),
        DataValue(DateTime(2040, 1, 1)),
        DataValue(false),
        DataValue(true),
        DataValue(DateTime(1969, 1, 1), DT_DATE),
    };
    // Trying each pair in both directions, and each value against itself, also proves that
    // swapping the operands flips the result and that no two neighbours tie.
    for (size_t left = 0; left < ascending.size(); ++left) {
        for (size_t right = 0; right < ascending.size(); ++right) {
            const int expected = left < right ? -1 : (left > right ? 1 : 0);
            const int order = ascending[left].Compare(ascending[right]);
            // Reduces the result to its sign, so Compare may return any positive or negative
            // number.
            EXPECT_EQ((order > 0) - (order < 0), expected) << left << " against " << right;
        }
    }
    // Integer and real of the same value order alike but are not the same value.
    EXPECT_EQ(DataValue(3).Compare(Real(3.0)), 0);
    EXPECT_FALSE(DataValue(3) == Real(3.0));
    // Equality also looks at precision, scale and collation, so a Compare result of 0 cannot stand
    // in for operator==.
    EXPECT_FALSE(Real(1.0, 5, 2) == Real(1.0));
    EXPECT_FALSE(Text(u"x") == DataValue(GetUnknownCollation(), u"x"));
}

// Turns each callback into a line of text, so one comparison checks which operation was called, in
// what order and with which arguments.
class RecordingInspector : public DataValueInspector
{
public:
    void InspectSpecial(DataValueTypes::Special kind, DataType type) override
    {
        calls.push_back(TString(u"special ") + TString::number(static_cast<int>(kind)) + u" " +
            TString::number(static_cast<int>(type)));
    }
    void InspectInt(int64_t value) override
    {
        calls.push_back(u"int " + TString::number(static_cast<long long>(value)));
    }
    // Leaves the number itself out and records the precision and scale that came with it.
    void InspectReal(double, int8_t precision, int8_t scale) override
    {
        calls.push_back(
            u"real " + TString::number(static_cast<int>(precision)) + u"," + TString::number(static_cast<int>(scale)));
    }
    void InspectDate(const DateTime &) override { calls.push_back(u"date"); }
    void InspectDatetime(const DateTime &) override { calls.push_back(u"datetime"); }
    void InspectString(const Collation &collation, const TString &text) override
    {
        calls.push_back(u"string " + collation.GetName() + u" " + text);
    }
    std::vector<TString> calls;
};

// Seven values go in and six lines come out, because the boolean reaches the base class and leaves
// no trace. The null real arrives as "special 1 1", the numbers of its kind and its type, and not
// as a real.
TEST(DataValueTest, AcceptCallsTheOneOperationThatFits)
{
    RecordingInspector inspector;
    for (const DataValue &value : {DataValue(4), Real(1.0, 9, 2), Text(u"t"), DataValue(DateTime(2000, 1, 1)),
             DataValue(DateTime(2000, 1, 1), DT_DATE), DataValue(true), DataValue::MakeNull(DT_REAL)})
        value.Accept(inspector);
    // InspectBool is not overridden: the base does nothing.
    const std::vector<TString> expected = {
        u"int 4", u"real 9,2", u"string binary t", u"datetime", u"date", u"special 1 1"};
    EXPECT_EQ(inspector.calls, expected);
}

// Holds on to the text it is shown, to see where the value keeps it.
class TextAddress : public DataValueInspector
{
public:
    void InspectString(const Collation &, const TString &text) override { address = text.data(); }
    // Stays null when no text is shown, so a value that lost its text fails the address check. The
    // pointer is good only while the value lives and keeps that text.
    const char16_t *address = nullptr;
};

// Equal buffer addresses before and after prove that the characters were handed over. The texts
// are long on purpose: a short one may be held inside the string object itself, where even a move
// changes its address.
TEST(DataValueTest, RvalueTextIsMovedNotCopied)
{
    TString text(100, u'x');
    const char16_t *buffer = text.data();
    const DataValue made(GetUnknownCollation(), std::move(text));
    TString other(200, u'y');
    const char16_t *otherBuffer = other.data();
    // Starts as an integer, so SetString has to set up a text where there was none and still take
    // over the buffer it is given.
    DataValue set(5);
    set.SetString(GetBinaryCollation(), std::move(other));

    TextAddress madeAddress;
    made.Accept(madeAddress);
    EXPECT_EQ(madeAddress.address, buffer);
    TextAddress setAddress;
    set.Accept(setAddress);
    EXPECT_EQ(setAddress.address, otherBuffer);
    EXPECT_EQ(set.GetString(), TString(200, u'y'));
    EXPECT_EQ(set.GetCollation(), GetBinaryCollation());
}

// Copies, moves and kind changes of values with their own collation, each outliving its source
// (the sanitizer build sees a collation freed twice or kept after its value).
TEST(DataValueTest, CopiesMovesAndKindChangesKeepTextAndCollation)
{
    const Collation russian(u"LEN_RUS", Collation::CaseSensitive, Collation::AccentDefault, Collation::SortDefault,
        Collation::PunctDefault, 7);
    auto source = std::make_unique<DataValue>(russian, TString(u"long enough to live on the heap"));
    DataValue copied(*source);
    // Begins as a datetime, so the assignment has to change the kind of the value as well as copy
    // its content.
    DataValue assigned(DateTime(2001, 2, 3));
    assigned = *source;
    // The move comes last because the two copies above need the source intact. The source is then
    // destroyed before anything is read, so a value still leaning on its text or collation would
    // be caught.
    DataValue moved(std::move(*source));
    source.reset();
    for (const DataValue *value : {&copied, &assigned, &moved}) {
        EXPECT_EQ(value->GetString(), u"long enough to live on the heap");
        EXPECT_EQ(value->GetCollation(), russian);
        EXPECT_EQ(value->GetCollation().GetCharsetID(), 7);
    }
    EXPECT_EQ(copied, assigned);
    // Assigning a value to itself must not release the text before it has been copied.
    assigned = assigned;
    EXPECT_EQ(assigned, copied);

    // Changing to a kind without text also drops the collation, and GetCollation then answers with
    // the unknown one. The null and date changes below follow the same rule.
    copied.SetInt(5);
    EXPECT_EQ(copied.GetString(), u"5");
    EXPECT_EQ(copied.GetCollation(), GetUnknownCollation());
    assigned.SetSpecial(DataValueTypes::SPECIAL_NULL, DT_STRING);
    EXPECT_EQ(assigned.GetString(), u"");
    EXPECT_EQ(assigned.GetCollation(), GetUnknownCollation());
    moved = DataValue(DateTime(2001, 2, 3, 4, 5, 6), DT_DATE);
    EXPECT_EQ(moved.GetDate(), DateTime(2001, 2, 3));
    EXPECT_EQ(moved.GetCollation(), GetUnknownCollation());
    moved.SetString(russian, TString(u"again"));
    // Reading a datetime from a text value gives the default DateTime; neither the date held
    // before nor an exception comes through.
    EXPECT_EQ(moved.GetDatetime(), DateTime());
    EXPECT_EQ(moved, DataValue(russian, u"again"));
    // The unknown collation written out in full is the unknown collation.
    EXPECT_EQ(DataValue(Collation(TString(u"unknown")), u"a"), DataValue(GetUnknownCollation(), u"a"));
}

TEST(DataValueTest, AssignedTextReusesTheHeldBufferAndDropsTheCollation)
{
    const Collation russian(u"LEN_RUS", Collation::CaseSensitive, Collation::AccentDefault, Collation::SortDefault,
        Collation::PunctDefault, 7);
    DataValue value(russian, TString(40, u'x'));
    // Makes the value a real with its own precision first, so that the -1 checked further down
    // shows AssignString clearing what the real left behind.
    value.SetDecimal(1.5, 10, 2);
    value.AssignString(std::u16string_view(u"made anew, long enough to be on the heap"));
    // This first assigned text has 40 units and the next needs 29, so the buffer already held is
    // large enough and must be kept.
    const char16_t *buffer = value.GetStringIfText()->data();
    // The byte FF can never occur in UTF-8, so it is replaced by U+FFFD and the text after it is
    // still read.
    value.AssignUtf8String("caf\xC3\xA9 \xFF and more text after it");
    EXPECT_EQ(value.GetStringIfText()->data(), buffer);
    EXPECT_EQ(value, DataValue(GetUnknownCollation(), TString(u"caf\u00e9 \uFFFD and more text after it")));
    EXPECT_EQ(value.GetPrecision(), -1);

    // Here the value already holds text with a collation, and a plain assignment must still leave
    // it with the unknown collation.
    DataValue collated(russian, TString(40, u'y'));
    collated.AssignString(std::u16string_view(u"short"));
    EXPECT_EQ(collated, DataValue(GetUnknownCollation(), TString(u"short")));
    // A text with a NUL inside keeps it.
    collated.AssignString(std::u16string_view(u"a\0b", 3));
    // The view is built with an explicit length of 3; code that measured the text up to its first
    // NUL would report 1.
    EXPECT_EQ(collated.GetStringIfText()->size(), 3u);
}

// This is an upper limit, not an exact size: a new member may use spare bytes, but growth past 48
// fails here.
TEST(DataValueTest, FitsInFortyEightBytes)
{
    // A payload at a time: the type, kind, precision and scale, a collation pointer, then the
    // largest payload (a text).
    EXPECT_LE(sizeof(DataValue), 48u);
}

} // namespace
