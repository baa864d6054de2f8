#include "fuzz/FuzzTarget.h"

#include "connectors/mysql/MySQLBaseDialect.h"
#include "connectors/oracle/OracleDialect.h"
#include "connectors/postgresql/PostgreSQLDialect.h"
#include "platform/corcore/ICUDateFormatConverter.h"
#include "platform/cordata/BaseDialect.h"
#include "platform/cordatamodel/DataSourceException.h"

#include <optional>

namespace {

// A server's converter as the dialects write theirs: the fields it knows in its own letters, any
// other field refused.
class IcuFuzzConverter : public ICUDateFormatConverter
{
public:
    bool InspectField(const TString &field) override
    {
        static const std::pair<const char16_t *, const char16_t *> kFields[] = {
            {u"yyyy", u"%Y"}, {u"MM", u"%m"}, {u"dd", u"%d"}, {u"HH", u"%H"}, {u"mm", u"%i"}, {u"ss", u"%s"}};
        for (const auto &[icu, own] : kFields) {
            if (field == icu) {
                Append(TString(own));
                return false;
            }
        }
        return true;
    }
    bool InspectLiteral(const TString &literal) override
    {
        for (const char16_t character : literal) {
            if (character == u'%')
                Append(TString(u"%%"));
            else
                Append(TString(1, character));
        }
        return false;
    }
};

class IcuFuzzDialect : public SQLDialect
{
public:
    IcuFuzzDialect() : SQLDialect(TString(u"icu-fuzz"), VersionNumber(), true) { }
    ICUDateFormatConverter *MakeDateFormatConverter() const override { return new IcuFuzzConverter(); }
};

// The run of fields and literals a walk of the pattern meets.
class IcuFuzzRecorder : public ICUDateFormatInspector
{
public:
    bool InspectField(const TString &field) override
    {
        m_parts.push_back(u"F" + field);
        return false;
    }
    bool InspectLiteral(const TString &literal) override
    {
        m_parts.push_back(u"L" + literal);
        return false;
    }
    // Literal runs that the walk splits differently are the same text: join neighbours.
    std::vector<TString> Joined() const
    {
        std::vector<TString> joined;
        for (const TString &part : m_parts) {
            if (!joined.empty() && part[0] == u'L' && joined.back()[0] == u'L')
                joined.back() += part.mid(1);
            else
                joined.push_back(part);
        }
        return joined;
    }

private:
    std::vector<TString> m_parts;
};

enum class Escapes { None, PostgreSQL, MySQL };

// The text is one SQL string literal: a quote inside is doubled; with backslash escapes (the E''
// form, or every literal of servers before 8.2; MySQL in its default mode) each backslash starts one
// whole escape.
void CheckOneLiteral(const TString &literal, Escapes escapes)
{
    CorFuzz::Check(literal.size() >= 2 && literal.front() == u'\'' && literal.back() == u'\'', "not one literal");
    const TString inner = literal.mid(1, literal.size() - 2);
    for (size_t index = 0; index < inner.size(); ++index) {
        if (inner[index] == u'\'') {
            CorFuzz::Check(index + 1 < inner.size() && inner[index + 1] == u'\'', "a quote ends the literal early");
            ++index;
            continue;
        }
        if (escapes == Escapes::None || inner[index] != u'\\')
            continue;
        CorFuzz::Check(index + 1 < inner.size(), "a backslash escapes the closing quote");
        const char16_t escaped = inner[index + 1];
        if (escapes == Escapes::MySQL) {
            CorFuzz::Check(TString(u"\\0btnrZ").find(escaped) != TString::npos, "an escape MySQL reads otherwise");
            ++index;
            continue;
        }
        if (escaped >= u'0' && escaped <= u'7') {
            CorFuzz::Check(index + 3 < inner.size() && inner[index + 2] >= u'0' && inner[index + 2] <= u'7' &&
                    inner[index + 3] >= u'0' && inner[index + 3] <= u'7',
                "an octal escape of other than three digits");
            index += 3;
            continue;
        }
        CorFuzz::Check(TString(u"\\btnfr").find(escaped) != TString::npos, "an escape the server does not read");
        ++index;
    }
}

// The dialect's literal of the converted pattern; none when it refuses the pattern, which it may
// only do as a query that cannot be compiled.
std::optional<TString> ConvertedLiteral(const BaseDialect &dialect, const TString &pattern)
{
    try {
        return dialect.FormatICUDateFormat(pattern);
    } catch (const DataSourceException &error) {
        CorFuzz::Check(error.GetType() == 14, "a refused pattern is of another type");
        return std::nullopt;
    }
}

// The PostgreSQL dialects write the converted pattern as one literal of their own quoting, or
// refuse the pattern as a query that cannot be compiled.
void CheckPostgreSQL(const TString &pattern)
{
    const PostgreSQLDialect *dialects[] = {PostgreSQLDialect::Singleton(), PostgreSQL90Dialect::Singleton()};
    for (const PostgreSQLDialect *dialect : dialects) {
        const std::optional<TString> converted = ConvertedLiteral(*dialect, pattern);
        if (!converted)
            continue;
        const TString &literal = *converted;
        const bool escapeForm = literal.size() > 0 && literal.front() == u'E';
        CorFuzz::Check(!escapeForm || dialect == PostgreSQL90Dialect::Singleton(), "an E'' literal before 8.2");
        CheckOneLiteral(escapeForm ? literal.mid(1) : literal,
            escapeForm || dialect == PostgreSQLDialect::Singleton() ? Escapes::PostgreSQL : Escapes::None);
    }
}

// The Oracle dialects write the format model as one plain literal whose double-quoted runs are
// all closed.
void CheckOracle(const TString &pattern)
{
    const OracleDialect *dialects[] = {OracleDialect::Singleton(), Oracle102Dialect::Singleton()};
    for (const OracleDialect *dialect : dialects) {
        const std::optional<TString> literal = ConvertedLiteral(*dialect, pattern);
        if (!literal)
            continue;
        CheckOneLiteral(*literal, Escapes::None);
        size_t doubleQuotes = 0;
        for (const char16_t character : *literal)
            doubleQuotes += character == u'"' ? 1 : 0;
        CorFuzz::Check(doubleQuotes % 2 == 0, "a double-quoted run of the format model is not closed");
    }
}

// The MySQL dialects literal is one literal both where backslashes escape (the server's default)
// and where they are plain characters (NO_BACKSLASH_ESCAPES).
void CheckMySQL(const TString &pattern)
{
    const TString className(u"mysql");
    const MySQLBase4Dialect *dialects[] = {MySQLBase4Dialect::Singleton(className),
        MySQLBase41Dialect::Singleton(className), MySQLBase41UnicodeDriverDialect::Singleton(className)};
    for (const MySQLBase4Dialect *dialect : dialects) {
        const std::optional<TString> literal = ConvertedLiteral(*dialect, pattern);
        if (!literal)
            continue;
        CheckOneLiteral(*literal, Escapes::MySQL);
        CheckOneLiteral(*literal, Escapes::None);
    }
}

} // namespace

// Any text as a date pattern: each converter gives a pattern or its clear error, never a part of
// one; the dialect writes the pattern as one literal; the identity converter's pattern walks to the
// same fields and literals as the original.
COR_FUZZ_TARGET(icu_date_format)
{
    const TString pattern = CorFuzz::Utf16Text(data, size);
    CheckPostgreSQL(pattern);
    CheckOracle(pattern);
    CheckMySQL(pattern);
    ICUDateFormatConverter identity;
    TString same;
    try {
        same = identity.Convert(pattern);
    } catch (const LogicException &) {
        throw;
    } catch (const CorvaneException &) {
        return;
    }
    IcuFuzzRecorder original;
    IcuFuzzRecorder rewritten;
    CorFuzz::Check(original.Walk(pattern) && rewritten.Walk(same), "a converted pattern does not walk");
    CorFuzz::Check(original.Joined() == rewritten.Joined(), "the identity converter changed the pattern");

    static const IcuFuzzDialect dialect;
    if (const std::optional<TString> literal = ConvertedLiteral(dialect, pattern))
        CheckOneLiteral(*literal, Escapes::None);
}
