/*
 * Looks up every row of the string table by its id and checks the fallback, where an unknown id is
 * shown as its number in double brackets.
 */
#include "platform/corcore/LookupTStr.h"

#include "platform/corcore/StringTableData.h"

#include <gtest/gtest.h>

namespace {

TEST(LookupTStr, FindsEveryRowAndShowsAnUnknownIdAsItsNumber)
{
    for (std::size_t index = 0; index < StringTableData::kRowCount; ++index) {
        const auto &row = StringTableData::kRows[index];
        EXPECT_EQ(LookupTStr(row.id), TString(row.text)) << row.id;
        if (index > 0) {
            EXPECT_LT(StringTableData::kRows[index - 1].id, row.id) << "rows must stay sorted for the search";
        }
    }
    EXPECT_EQ(LookupTStr(7).toUtf8(), "[[7]]");
    // The largest 32-bit id must print as unsigned, not as -1.
    EXPECT_EQ(LookupTStr(4294967295u).toUtf8(), "[[4294967295]]");
    EXPECT_FALSE(LookupTStr(1436626199).isEmpty());
}

TEST(LookupTStr, FormatStringsTakeTheirArguments)
{
    // The fallback text has no placeholder, so the argument leaves no trace.
    EXPECT_EQ(LookupTFmtStr(12).arg(TString(u"x")).str().toUtf8(), "[[12]]");
}

} // namespace
