/*
 * Finds display texts by binary search in a static table, whose rows must therefore stay sorted by
 * ascending id.
 */
#include "platform/corcore/LookupTStr.h"

#include "platform/corcore/StringTableData.h"

#include <algorithm>

TString LookupTStr(uint32_t stringId)
{
    const StringTableData::Row *end = StringTableData::kRows + StringTableData::kRowCount;
    const StringTableData::Row *found = std::lower_bound(StringTableData::kRows, end, stringId,
        [](const StringTableData::Row &row, uint32_t id) { return row.id < id; });
    // The search stops at the first id not below the wanted one: with rows 5 and 9, asking for 7
    // lands on 9 and gives "[[7]]".
    if (found == end || found->id != stringId)
        return TString(u"[[") + TString::number(stringId) + u"]]";
    return TString(found->text);
}

TString LookupTStr(uint32_t stringId, const TString &argument)
{
    return QualifiedDisplayText(LookupTStr(stringId), argument);
}

TString QualifiedDisplayText(const TString &text, const TString &argument)
{
    return text + u" (" + argument + u")";
}

TFormatString LookupTFmtStr(uint32_t stringId)
{
    return TFormatString(LookupTStr(stringId));
}
