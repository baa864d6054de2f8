#include "fuzz/FuzzTarget.h"

#include "connectors/tsql/TSQLDialect.h"
#include "platform/cordatamodel/DataSourceException.h"

namespace {

class TSQLFuzzDialect : public TSQLDialect
{
public:
    TSQLFuzzDialect() : TSQLDialect(TString(u"tsql-fuzz"), VersionNumber()) { }
    DataValueFormatter *MakeDataValueFormatter() const override { return new DataValueFormatter(*this); }
};

const TSQLFuzzDialect &FuzzTSql()
{
    static const TSQLFuzzDialect dialect;
    return dialect;
}

// The pattern read back as the text it matches: every wildcard and opening bracket must stand in
// brackets of its own (a closing bracket alone matches itself).
bool UnescapesTo(const TString &pattern, const TString &text)
{
    TString read;
    for (size_t index = 0; index < pattern.size(); ++index) {
        const char16_t character = pattern[index];
        if (character == u'%' || character == u'_')
            return false;
        if (character != u'[') {
            read.push_back(character);
            continue;
        }
        if (index + 2 >= pattern.size() || pattern[index + 2] != u']')
            return false;
        const char16_t escaped = pattern[index + 1];
        if (escaped != u'%' && escaped != u'_' && escaped != u'[')
            return false;
        read.push_back(escaped);
        index += 2;
    }
    return read == text;
}

TString InnerText(const TString &text, const TString &prefix, const TString &suffix)
{
    return TString(text.substr(prefix.size(), text.size() - prefix.size() - suffix.size()));
}

} // namespace

// A text searched for by CONTAINS, as the compiler hands it over: the test is the LIKE pattern of a
// literal with its wildcards escaped, or the test by position with the text as it is, and never
// fails. The dialect's own literal of the text (NUL refused, type 14) is taken as one literal, the
// N form as none, and its bracketed name reads back as the text.
COR_FUZZ_TARGET(tsql_string_match)
{
    const TString text = CorFuzz::Utf16Text(data, size);
    const TSQLStringMatchFunction contains(TSQLStringMatchFunction::Contains);
    const TString written = contains.Format({u"col", text}, false);
    if (text.empty()) {
        CorFuzz::Check(written == TString(u"(1=1)"), "an empty text is not the true test");
    } else if (TSQLStringMatchFunction::IsStringLiteral(text)) {
        const TString prefix(u"(col LIKE '%' + ");
        const TString suffix(u" + '%')");
        CorFuzz::Check(
            written.size() >= prefix.size() + suffix.size() && written.startsWith(prefix) && written.endsWith(suffix),
            "a literal is not written as a pattern");
        CorFuzz::Check(UnescapesTo(InnerText(written, prefix, suffix), text), "the pattern does not match the literal");
    } else {
        CorFuzz::Check(written == u"(CHARINDEX(" + text + u", col) > 0)", "a text is not tested by position as it is");
    }

    TString literal;
    TString name;
    try {
        literal = FuzzTSql().QuoteStringLiteral(text);
        name = FuzzTSql().QuoteIdentifier(text);
    } catch (const DataSourceException &error) {
        CorFuzz::Check(error.GetType() == 14 && text.find(u'\0') != TString::npos, "a text without NUL is refused");
        return;
    }
    const bool wide = literal.front() == u'N';
    CorFuzz::Check(TSQLStringMatchFunction::IsStringLiteral(literal) == !wide, "the dialect's literal splits");
    CorFuzz::Check(TSQLStringMatchFunction::IsStringLiteral(u"UPPER(" + literal + u")") == !wide,
        "the dialect's literal in upper() splits");
    CorFuzz::Check(name.size() >= 2 && name.front() == u'[' && name.back() == u']', "a name is not bracketed");
    const TString inside = InnerText(name, TString(u"["), TString(u"]"));
    CorFuzz::Check(
        TString(inside).replace(u"]]", u"]") == text && TString(inside).replace(u"]]", u"").find(u']') == TString::npos,
        "the bracketed name does not read back");
}
