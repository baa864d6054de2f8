/*
 * Turns the text of an SQL type into a data type with precision and scale, and the text of a value
 * into a typed value, and checks both at their edges. ResolveDataType works in place on a record
 * whose type text is already set; ParseVariableValue needs no record and gets type, collation,
 * precision and scale as arguments. Unreadable type text throws a DataSourceException, while
 * unreadable value text comes back as a special value. The tests share no state and need no
 * session or driver.
 */
#include "connectors/hana/VariableViewRecord.h"
#include "platform/corcore/DateTime.h"
#include "platform/cordatamodel/DataSourceException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace VariableViewRecordTests {

TEST(HanaVariableTypes, TypeTextsGiveTheirTypeAndARealsPrecisionAndScale)
{
    struct Case
    {
        const char16_t *text;
        DataType type;
        int precision;
        int scale;
    };
    // A number left out gives -1, but one that is present and unreadable gives 0: DECIMAL(5) has
    // scale -1, while DECIMAL(,2) has precision 0. Types other than DT_REAL drop their numbers, as
    // INTEGER(10,2) shows.
    const Case cases[] = {
        {u"NVARCHAR(20)", DT_STRING, -1, -1},
        {u"DECIMAL(10,2)", DT_REAL, 10, 2},
        {u"DECIMAL", DT_REAL, -1, -1},
        {u"decimal(5)", DT_REAL, 5, -1},
        {u"GEOMETRY", DT_UNKNOWN, -1, -1},
        {u"INTEGER(10,2)", DT_INTEGER, -1, -1},
        {u"BIGINT", DT_INTEGER, -1, -1},
        {u"SECONDDATE", DT_DATE, -1, -1},
        {u"TIMESTAMP", DT_DATETIME, -1, -1},
        {u"BOOLEAN", DT_BOOLEAN, -1, -1},
        {u"VARCHAR()", DT_STRING, -1, -1},
        {u"DECIMAL(,2)", DT_REAL, 0, 2},
        {u"DECIMAL(x,y)", DT_REAL, 0, 0},
        // Beyond the 8 bits a real carries: not given, rather than a wrapped number.
        {u"DECIMAL(99999999999,2)", DT_REAL, -1, 2},
        {u"DECIMAL(300,2)", DT_REAL, -1, 2},
        {u"DECIMAL(127,-128)", DT_REAL, 127, -128},
        {u"DECIMAL(10,2,7)", DT_REAL, 10, 2},
        {u"   ", DT_UNKNOWN, -1, -1},
        {u"", DT_UNKNOWN, -1, -1},
    };
    for (const Case &c : cases) {
        VariableViewRecord record;
        record.columnSqlType = TString(c.text);
        // No row expects 3, so a row that passes proves ResolveDataType overwrote both numbers,
        // even where the text gives none.
        record.precision = 3;
        record.scale = 3;
        record.ResolveDataType();
        EXPECT_EQ(record.dataType, c.type) << TString(c.text).toStdString();
        EXPECT_EQ(record.precision, c.precision) << TString(c.text).toStdString();
        EXPECT_EQ(record.scale, c.scale) << TString(c.text).toStdString();
    }
    // Pins the size of the type name map: a type name added or removed must change this number
    // too.
    EXPECT_EQ(GetHanaTypeNameMap().size(), 24u);
}

TEST(HanaVariableTypes, AnOpenParenthesisWithoutItsCloseIsRefused)
{
    // The second text holds both parentheses, but the close comes before the open, so looking for
    // the mere presence of a close is not enough.
    for (const char16_t *text : {u"DECIMAL(10", u"DECIMAL)10(", u"("}) {
        VariableViewRecord record;
        record.cubeName = TString(u"pkg/sales");
        record.variableName = TString(u"REGION");
        record.columnSqlType = TString(text);
        try {
            record.ResolveDataType();
            ADD_FAILURE() << TString(text).toStdString();
        } catch (const DataSourceException &failure) {
            // The message has to lead a reader to the row at fault: the view, its column and the
            // variable's name.
            EXPECT_TRUE(failure.GetMessage().contains(u"BIMC_VARIABLE_VIEW"));
            EXPECT_TRUE(failure.GetMessage().contains(u"COLUMN_SQL_TYPE"));
            EXPECT_TRUE(failure.GetMessage().contains(u"REGION"));
        }
    }
}

TEST(HanaVariableTypes, ValueTextsConvertByTypeAndFailuresAreSpecial)
{
    const Collation collation(u"en_US");
    const DataValue big = ParseVariableValue(TString(u"9223372036854775807"), DT_INTEGER, collation, -1, -1);
    EXPECT_FALSE(big.IsSpecial());
    EXPECT_EQ(big.GetInt(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(ParseVariableValue(TString(u"-9223372036854775808"), DT_INTEGER, collation, -1, -1).GetInt(),
        std::numeric_limits<int64_t>::min());
    // One above the largest 64-bit integer is neither wrapped nor clamped; the special value still
    // carries the type asked for.
    const DataValue beyond = ParseVariableValue(TString(u"9223372036854775808"), DT_INTEGER, collation, -1, -1);
    EXPECT_TRUE(beyond.IsSpecial(DataValueTypes::SPECIAL_ERROR));
    EXPECT_EQ(beyond.GetDataType(), DT_INTEGER);

    const DataValue real = ParseVariableValue(TString(u"12.5"), DT_REAL, collation, 10, 2);
    EXPECT_EQ(real.GetReal(), 12.5);
    EXPECT_EQ(real.GetPrecision(), 10);
    EXPECT_EQ(real.GetScale(), 2);
    // NaN is unequal even to itself, so EXPECT_EQ could not check it.
    EXPECT_TRUE(std::isnan(ParseVariableValue(TString(u"NaN"), DT_REAL, collation, -1, -1).GetReal()));
    EXPECT_EQ(ParseVariableValue(TString(u"-inf"), DT_REAL, collation, -1, -1).GetReal(),
        -std::numeric_limits<double>::infinity());
    EXPECT_EQ(ParseVariableValue(TString(u"Infinity"), DT_REAL, collation, -1, -1).GetReal(),
        std::numeric_limits<double>::infinity());
    EXPECT_TRUE(ParseVariableValue(TString(u"twelve"), DT_REAL, collation, -1, -1).IsSpecial());

    const DataValue date = ParseVariableValue(TString(u"2024-05-01"), DT_DATE, collation, -1, -1);
    ASSERT_FALSE(date.IsSpecial());
    EXPECT_EQ(date.GetDataType(), DT_DATE);
    EXPECT_EQ(date.GetDate(), DateTime(2024, 5, 1));
    const DataValue stamp = ParseVariableValue(TString(u"2024-05-01 10:20:30"), DT_DATETIME, collation, -1, -1);
    ASSERT_FALSE(stamp.IsSpecial());
    EXPECT_EQ(stamp.GetDatetime(), DateTime(2024, 5, 1, 10, 20, 30));
    for (DataType type : {DT_DATE, DT_DATETIME}) {
        const DataValue failed = ParseVariableValue(TString(u"31.31.2024x"), type, collation, -1, -1);
        EXPECT_TRUE(failed.IsSpecial(DataValueTypes::SPECIAL_ERROR));
        EXPECT_EQ(failed.GetDataType(), type);
    }

    TString withNul(u"a");
    // The NUL is appended by hand because a literal would end at it; a conversion that stopped
    // there would return "a" instead of all three characters.
    withNul.push_back(u'\0');
    withNul += u"b";
    const DataValue text = ParseVariableValue(withNul, DT_STRING, collation, -1, -1);
    ASSERT_TRUE(text.GetStringIfText());
    EXPECT_EQ(*text.GetStringIfText(), withNul);
    EXPECT_EQ(text.GetCollation(), collation);
}

} // namespace VariableViewRecordTests
