#include "platform/cordata/TextConnectionHelpers.h"

namespace {

// The text with its last "from" (not a first character) written "to".
TString ReplaceLastMark(const TString &text, char16_t from, char16_t to)
{
    TString replaced = text;
    const auto position = replaced.rfind(from);
    if (position != TString::npos && position > 0)
        replaced[position] = to;
    return replaced;
}

} // namespace

TString TextConnectionHelpers::TableFromFile(const TString &fileName)
{
    return ReplaceLastMark(fileName, u'.', u'#');
}

TString TextConnectionHelpers::FileFromTable(const TString &tableName)
{
    return ReplaceLastMark(tableName, u'#', u'.');
}
