#include "platform/cordata/TextConnectionHelpers.h"

TString TextConnectionHelpers::TableFromFile(const TString &fileName)
{
    TString table = fileName;
    const auto dot = table.rfind(u'.');
    if (dot != TString::npos && dot > 0)
        table[dot] = u'#';
    return table;
}

TString TextConnectionHelpers::FileFromTable(const TString &tableName)
{
    TString file = tableName;
    const auto mark = file.rfind(u'#');
    if (mark != TString::npos && mark > 0)
        file[mark] = u'.';
    return file;
}
