#include "fuzz/FuzzTarget.h"

#include "connectors/oracle/OCIProtocol.h"
#include "connectors/oracle/OracleDialect.h"
#include "connectors/oracle/OracleNLSSortCollations.h"
#include "platform/corcore/DBNumeric.h"
#include "platform/corcore/LocaleDB.h"

namespace {

// A statement's own scan: whether it ends inside a literal, a quoted name or a block comment, and
// whether a ';' stands outside them.
struct StatementScan
{
    bool endsInsideAQuotedRun = false;
    bool semicolonOutside = false;
};

StatementScan Scan(const TString &statement)
{
    enum { Code, Literal, Name, Line, Block } state = Code;
    StatementScan scan;
    for (size_t index = 0; index < statement.size(); ++index) {
        const char16_t character = statement[index];
        const char16_t next = index + 1 < statement.size() ? statement[index + 1] : u'\0';
        switch (state) {
        case Code:
            if (character == u'\'')
                state = Literal;
            else if (character == u'"')
                state = Name;
            else if (character == u';')
                scan.semicolonOutside = true;
            else if (character == u'-' && next == u'-')
                state = Line, ++index;
            else if (character == u'/' && next == u'*')
                state = Block, ++index;
            break;
        case Literal:
            state = character == u'\'' ? Code : Literal;
            break;
        case Name:
            state = character == u'"' ? Code : Name;
            break;
        case Line:
            state = character == u'\n' || character == u'\r' ? Code : Line;
            break;
        case Block:
            if (character == u'*' && next == u'/')
                state = Code, ++index;
            break;
        }
    }
    scan.endsInsideAQuotedRun = state == Literal || state == Name || state == Block;
    return scan;
}

bool IsBlankText(const TString &text)
{
    for (const char16_t character : text) {
        if (!(character == u' ' || (character >= u'\t' && character <= u'\r')))
            return false;
    }
    return true;
}

void CheckInitialSQL(const OracleDialect &dialect, const TString &text)
{
    const std::vector<TString> statements = dialect.FormatInitialSQL(text);
    // The text as it stands (a PL/SQL block, or no ';'), or split at every ';' outside quoted runs.
    const bool whole = statements.size() == 1 && statements.front() == text;
    size_t from = 0;
    for (size_t index = 0; index < statements.size(); ++index) {
        const TString &statement = statements[index];
        CorFuzz::Check(!IsBlankText(statement), "a blank statement");
        const size_t at = text.find(statement, from);
        CorFuzz::Check(at != TString::npos, "a statement that is not a part of the text, in order");
        from = at + statement.size();
        if (whole)
            continue;
        const StatementScan scan = Scan(statement);
        CorFuzz::Check(!scan.semicolonOutside, "a ';' outside quoted runs left inside a statement");
        if (index + 1 < statements.size())
            CorFuzz::Check(!scan.endsInsideAQuotedRun, "a statement split inside a quoted run");
    }
}

// The version text of a banner: the banner itself, or "<version> - <product> (<edition>)" made of
// its trimmed pieces, never longer than the banner and the five characters the form adds.
void CheckVersionBanner(const TString &banner)
{
    const TString version = OCIProtocol::ParseVersionBanner(banner);
    CorFuzz::Check(version.size() <= banner.size() + 5, "a version text longer than its banner allows");
    if (version == banner)
        return;
    CorFuzz::Check(banner.find(u"Release") != TString::npos, "a version text of a banner without Release");
    CorFuzz::Check(version.find(u" - ") != TString::npos && !version.empty() && version.back() == u')',
        "a version text not of the form \"<version> - <product> (<edition>)\"");
}

// A number the server wrote as text: the integer read from it is the error value exactly when the
// text is no number in range; a text read whole as an integer is not reported truncated.
void CheckNumberText(const TString &text)
{
    const DBNumeric::NumberParser parser(RefCntPtr<LocaleDB>(new LocaleDB(LocaleDB::Invariant)));
    const DataValue integer = parser.Utf16ToInt64(text);
    const DataValue real = parser.Utf16ToDouble(text);
    CorFuzz::Check(integer.IsSpecial() || integer.GetDataType() == DT_INTEGER, "an integer of another type");
    CorFuzz::Check(real.IsSpecial() || real.GetDataType() == DT_REAL, "a real of another type");
    if (!DBNumeric::IsInt64Truncated(text))
        CorFuzz::Check(!integer.IsSpecial(), "an integer kept whole that did not read");
    if (integer.IsSpecial())
        CorFuzz::Check(DBNumeric::IsInt64Truncated(text), "an integer that did not read and was not reported");
    DBNumeric::IsDoubleTruncated(text);
}

} // namespace

// Any text as the server's NLS_SORT and NLS settings, as a definition's initial SQL, as the
// server's version banner and as a number fetched as text: a collation of the table or the unknown
// one, a locale name of the two parts, statements that are parts of the text between its ';',
// none blank and none ending inside a literal, a quoted name or a comment, a version text of the
// banner's pieces, and numbers read or refused consistently; never a crash or a hang.
COR_FUZZ_TARGET(oracle_text)
{
    const TString text = CorFuzz::Utf16Text(data, size);
    const OracleDialect &dialect = *OracleDialect::Singleton();

    const Collation collation = dialect.GetCollationFromNLSSort(text);
    CorFuzz::Check(collation.GetCharsetID() == 0, "an NLS_SORT collation with a character set");
    if (!collation.IsUnknown()) {
        bool listed = false;
        for (const NLSSortCollation &row : NLSSortCollations())
            listed = listed || row.collationName == collation.GetName();
        CorFuzz::Check(listed, "an NLS_SORT collation the table does not name");
    }

    const TString locale = dialect.GetLocaleNameFromNLS(text);
    CorFuzz::Check(
        locale.empty() || locale == u"C" || locale.find(u'_') != TString::npos, "a locale name without its two parts");
    CorFuzz::Check(locale.size() <= text.size() + 14, "a locale name longer than its setting allows");

    CheckInitialSQL(dialect, text);
    CheckVersionBanner(text);
    CheckNumberText(text);
}
