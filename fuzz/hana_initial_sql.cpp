#include "fuzz/FuzzTarget.h"

#include "connectors/hana/HanaDialect.h"

// The initial SQL of a HANA data source, as its definition brings it, cut into the statements the
// connection runs: none is empty or has blanks around it, and together they are the input's parts
// between semicolons, in order, with nothing but blanks and semicolons left out. Both dialects cut
// alike, and no text (empty, huge, holding NULs or lone surrogates) makes them fail.
COR_FUZZ_TARGET(hana_initial_sql)
{
    const TString text = CorFuzz::Utf16Text(data, size);
    const std::vector<TString> statements = HanaDialect::Singleton()->FormatInitialSQL(text);
    CorFuzz::Check(HanaAnalyticDialect::Singleton()->FormatInitialSQL(text) == statements,
        "the analytic dialect cuts the initial SQL otherwise");

    // What lies between the statements: blanks and semicolons only, at least one semicolon between
    // two statements.
    auto checkGap = [](const TString &gap, bool separates) {
        CorFuzz::Check(!separates || gap.find(u';') != TString::npos, "two statements without a semicolon between");
        CorFuzz::Check(TString(gap).replace(u";", u"").trimmed().empty(), "a part of the text is left out");
    };
    size_t position = 0;
    for (size_t index = 0; index < statements.size(); ++index) {
        const TString &statement = statements[index];
        CorFuzz::Check(!statement.empty(), "an empty statement");
        CorFuzz::Check(statement.trimmed() == statement, "a statement with blanks around it");
        CorFuzz::Check(statement.find(u';') == TString::npos, "a statement holding a semicolon");
        const size_t found = text.find(statement, position);
        CorFuzz::Check(found != TString::npos, "a statement not in the text, or out of order");
        checkGap(TString(text.substr(position, found - position)), index > 0);
        position = found + statement.size();
    }
    checkGap(TString(text.substr(position)), false);
}
