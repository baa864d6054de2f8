// ICU date patterns as PostgreSQL formats: every field of the table, the fields without a form,
// and how literal runs are quoted.
#include "connectors/postgresql/PostgresSQLDateFormatConverter.h"
#include "connectors/postgresql/PostgreSQLDialect.h"
#include "platform/corcore/ICUDateFormatConverter.h"
#include "tests/connectors/dialects/DialectCaseTable.h"

#include <memory>

namespace PostgresSQLDateFormatConverterTests {

using namespace DialectCases;

// Gives the bare PostgreSQL format, without the SQL quotes that FormatICUDateFormat puts around it
// in the cases further down.
TString Converted(const char16_t *pattern)
{
    const std::unique_ptr<ICUDateFormatConverter> converter(PostgreSQLDialect::Singleton()->MakeDateFormatConverter());
    return converter->Convert(TString(pattern));
}

TEST(PostgreSQLDialectDateFormat, FieldsWithAFormAreConverted)
{
    // FM in a PostgreSQL format drops the padding, which is how H differs from HH: FMHH24 writes 9
    // where HH24 writes 09. YYYY, ICU's year of the week, maps to the ISO year IYYY, while yyyy
    // maps to YYYY.
    const std::pair<const char16_t *, const char16_t *> fields[] = {{u"G", u"AD"}, {u"y", u"YYYY"}, {u"yy", u"YY"},
        {u"yyyy", u"YYYY"}, {u"YYYY", u"IYYY"}, {u"YY", u"IY"}, {u"Y", u"IYYY"}, {u"M", u"MM"}, {u"MM", u"MM"},
        {u"MMM", u"Mon"}, {u"MMMM", u"Month"}, {u"L", u"MM"}, {u"LL", u"MM"}, {u"LLL", u"Mon"}, {u"LLLL", u"Month"},
        {u"w", u"WW"}, {u"ww", u"IW"}, {u"W", u"W"}, {u"d", u"FMDD"}, {u"dd", u"DD"}, {u"D", u"FMDDD"}, {u"g", u"J"},
        {u"E", u"Dy"}, {u"EE", u"Dy"}, {u"EEE", u"Dy"}, {u"EEEE", u"FMDay"}, {u"EEEEE", u"Dy"}, {u"e", u"D"},
        {u"ee", u"D"}, {u"eee", u"Dy"}, {u"eeee", u"FMDay"}, {u"eeeee", u"Dy"}, {u"c", u"D"}, {u"cc", u"D"},
        {u"ccc", u"Dy"}, {u"cccc", u"FMDay"}, {u"ccccc", u"Dy"}, {u"a", u"AM"}, {u"h", u"FMHH12"}, {u"hh", u"HH12"},
        {u"H", u"FMHH24"}, {u"HH", u"HH24"}, {u"m", u"FMMI"}, {u"mm", u"MI"}, {u"s", u"FMSS"}, {u"ss", u"SS"},
        {u"SSS", u"MS"}, {u"z", u"TZ"}, {u"zz", u"TZ"}, {u"zzz", u"TZ"}, {u"zzzz", u"TZ"}, {u"v", u"TZ"},
        {u"vvvv", u"TZ"}, {u"V", u"TZ"}, {u"VVVV", u"TZ"}};
    std::vector<Case> cases;
    // The init capture copies the pointer, as C++17 cannot capture a structured binding by its
    // plain name. It points to a string literal, so the case can still run after the loop.
    for (const auto &[icu, postgres] : fields)
        cases.push_back({"field", [icu = icu] { return Converted(icu); }, postgres});
    cases.push_back(
        {"a whole pattern", [] { return Converted(u"yyyy-MM-dd HH:mm:ss.SSS"); }, u"YYYY-MM-DD HH24:MI:SS.MS"});
    cases.push_back({"a field beside a letter run", [] { return Converted(u"EEEE, MMMM d"); }, u"FMDay, Month FMDD"});
    ExpectCases(cases);
}

TEST(PostgreSQLDialectDateFormat, AFieldWithoutAFormFailsTheWholeConversion)
{
    // Length decides as much as the letter: SSS has a form, but S, SS and SSSS do not, and yyy is
    // refused between yy and yyyy. In yyyy-QQQ the first field converts, yet no partial format may
    // come back.
    const char16_t *const refused[] = {u"u", u"U", u"Q", u"QQ", u"QQQ", u"QQQQ", u"q", u"qq", u"qqq", u"qqqq", u"MMMMM",
        u"LLLLL", u"F", u"k", u"kk", u"K", u"KK", u"S", u"SS", u"SSSS", u"A", u"Z", u"ZZ", u"ZZZ", u"ZZZZ", u"ZZZZZ",
        u"yyy", u"yyyyy", u"MMMMMM", u"hhh", u"zzzzz", u"vv", u"x", u"yyyy-QQQ"};
    std::vector<Refusal> refusals;
    for (const char16_t *pattern : refused) {
        refusals.push_back({"field",
            [pattern] { PostgreSQL90Dialect::Singleton()->FormatICUDateFormat(TString(pattern)); }, nullptr, 14});
    }
    refusals.push_back({"an unterminated quote",
        [] { PostgreSQLDialect::Singleton()->FormatICUDateFormat(TString(u"yyyy 'at")); }, nullptr, 14});
    ExpectRefusals(refusals);

    // InspectField answers true for a field that cannot be converted. zzzz is in the table of
    // forms above, hence false.
    PostgresSQLDateFormatConverter converter;
    EXPECT_TRUE(converter.InspectField(TString(u"QQQ")));
    EXPECT_TRUE(converter.InspectField(TString(u"ZZZZZ")));
    EXPECT_FALSE(converter.InspectField(TString(u"zzzz")));
    // The message has to name the field at fault, QQQ, in double quotes. Reaching ADD_FAILURE
    // means that nothing was thrown.
    try {
        PostgreSQL90Dialect::Singleton()->FormatICUDateFormat(TString(u"yyyy QQQ"));
        ADD_FAILURE() << "converted";
    } catch (const DataSourceException &error) {
        EXPECT_NE(error.GetMessage().find(u"\"QQQ\""), TString::npos) << error.GetMessage().toUtf8();
    }
}

TEST(PostgreSQLDialectDateFormat, LiteralsAreQuotedFromTheirFirstLetterToTheirEnd)
{
    // The two dialects part in how the finished format becomes an SQL literal: both double a
    // backslash, but only 9.0 then puts an E before the literal.
    const PostgreSQLDialect &pg90 = *PostgreSQL90Dialect::Singleton();
    const PostgreSQLDialect &base = *PostgreSQLDialect::Singleton();
    // In d' at 'H the first blank stays bare, and the double quotes open at the a and close after
    // the second blank. A bracket opens them too: in '1[ only the digit stays outside. In the DROP
    // TABLE case the pattern's doubled quote stands for one quote of text, which the SQL literal
    // doubles again.
    ExpectCases({
        {"a blank", [] { return Converted(u"d d"); }, u"FMDD FMDD"},
        {"digits and punctuation", [] { return Converted(u"yyyy-MM-dd/12:,"); }, u"YYYY-MM-DD/12:,"},
        {"the letter T", [] { return Converted(u"dd'T'HH"); }, u"DD\"T\"HH24"},
        {"a blank, a word and a blank", [] { return Converted(u"d' at 'H"); }, u"FMDD \"at \"FMHH24"},
        {"a double quote inside", [] { return Converted(u"'say \"hi\"'"); }, u"\"say \\\"hi\\\"\""},
        {"a quote", [] { return Converted(u"h 'o''clock'"); }, u"FMHH12 \"o'clock\""},
        {"a percent sign", [] { return Converted(u"d%"); }, u"FMDD%"},
        {"brackets and the characters up to 0xBF", [] { return Converted(u"'1[\u00a0'"); }, u"1\"[\u00a0\""},
        {"the at sign, the backquote and 0xC0 up", [] { return Converted(u"'@`\u00c0\u00e9'"); }, u"@`\u00c0\u00e9"},
        {"as one literal, 9.0", [&] { return pg90.FormatICUDateFormat(TString(u"'''); DROP TABLE canary; --'")); },
            u"'''); \"DROP TABLE canary; --\"'"},
        {"a double quote's backslash escaped, 9.0", [&] { return pg90.FormatICUDateFormat(TString(u"'\"'")); },
            u"E'\"\\\\\"\"'"},
        {"a double quote's backslash before 8.2", [&] { return base.FormatICUDateFormat(TString(u"'\"'")); },
            u"'\"\\\\\"\"'"},
    });
}

} // namespace PostgresSQLDateFormatConverterTests
