#include "fuzz/FuzzTarget.h"

#include "connectors/bigquery/BigQueryDialect.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/connectors/dialects/BigQueryTokens.h"

// A text from outside as the BigQuery dialects write it, read back with BigQuery's quoting rules:
// a string literal of either dialect stands for the text; a split delimiter or REPLACE search
// escaped into a literal is a pattern that matches only the text; a standard name reads back as
// the text, and so does a legacy one, which refuses a closing bracket; a NUL in a name is refused
// (type 14) by both.
COR_FUZZ_TARGET(bigquery_quoting)
{
    const TString text = CorFuzz::Utf16Text(data, size);
    const BigQueryBQLDialect &legacy = *BigQueryBQLDialect::Singleton(false, false);
    const BigQuerySQLDialect &standard = *BigQuerySQLDialect::Singleton();
    for (const BigQueryDialect *dialect :
        {static_cast<const BigQueryDialect *>(&legacy), static_cast<const BigQueryDialect *>(&standard)}) {
        const std::optional<std::u16string> value =
            BigQueryTokens::ReadStringLiteral(dialect->QuoteStringLiteral(text));
        CorFuzz::Check(value && *value == text, "a literal does not stand for its text");
    }
    const std::optional<std::u16string> pattern =
        BigQueryTokens::ReadStringLiteral(u"'" + BigQueryDialect::EscapeRegexDelimiter(text) + u"'");
    CorFuzz::Check(pattern.has_value(), "an escaped delimiter ends its literal early");
    const std::optional<std::u16string> matched = BigQueryTokens::ReadLiteralPattern(*pattern);
    CorFuzz::Check(matched && *matched == text, "an escaped delimiter is a pattern of other texts");

    const bool nul = text.contains(u'\0');
    try {
        const std::optional<std::vector<std::u16string>> components =
            BigQueryTokens::ReadBackQuotedPath(standard.QuoteIdentifier(text));
        CorFuzz::Check(!nul, "a standard name with a NUL is written");
        CorFuzz::Check(components && components->size() == 1 && components->front() == text,
            "a standard name does not read back as itself");
    } catch (const DataSourceException &error) {
        CorFuzz::Check(error.GetType() == 14 && nul, "a standard name without a NUL is refused");
    }
    try {
        const std::optional<std::u16string> inside = BigQueryTokens::ReadBracketedName(legacy.QuoteIdentifier(text));
        CorFuzz::Check(!nul && !text.contains(u']'), "a legacy name with a NUL or a closing bracket is written");
        CorFuzz::Check(inside && *inside == text, "a legacy name does not read back as itself");
    } catch (const DataSourceException &error) {
        CorFuzz::Check(
            error.GetType() == 14 && (nul || text.contains(u']')), "a legacy name that brackets can hold is refused");
    }
}
