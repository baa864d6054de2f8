/*
 * Writes the SQL that differs on Sybase IQ: quoted names and literals, selects that fill a table,
 * plan requests, column definitions and collation lookups. What it does not treat itself goes to
 * the SQL and ODBC base classes. Each dialect is built once, on the first call of its Singleton,
 * through the shared Create template: construct, load the function rows through the virtual
 * DefineIndependentFunctions, then publish. FormatSelectInto relies on another virtual,
 * FormatIntoClause, so the 15.1 class changes the table clause without copying the select. Both
 * classes share one properties record, while each instance fills its own collation map.
 */
#include "connectors/sybaseiq/SybaseIQDialect.h"

#include "connectors/dialects/DialectInstance.h"
#include "connectors/sybaseiq/SybaseIQFunctionTable.h"
#include "platform/corcore/CollationAdapter.h"
#include "platform/corcore/ICUUtils.h"
#include "platform/cordata/SelectClauses.h"
#include "platform/cordata/SelectTop.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataSourceException.h"

#include <boost/any.hpp>

namespace SybaseIQText {

// FormatColumnDefinition puts this code on a string column before the SQL base formats it,
// whatever code the column came with.
constexpr int32_t kOleDbNarrowString = 129;
// Codes 10 and 13 lie in the gap between 9 and 14 of supportedAggregations in BuildProperties;
// SybaseIQ151Dialect adds them together with the function rows that implement them.
constexpr int kMedianAgg = 10;
constexpr int kPercentileAgg = 13;

// The server's collation names to the platform's.
constexpr std::pair<const char16_t *, const char16_t *> kCollations[] = {
    {u"UTF8BIN", Collation::s_binary},
    {u"BINARY", Collation::s_binary},
    {u"BIG5BIN", Collation::s_binary},
    {u"CP932BIN", Collation::s_binary},
    {u"EUCJISBN", Collation::s_binary},
    {u"EUCKSCBN", Collation::s_binary},
    {u"GB2312BN", Collation::s_binary},
    {u"UTF8", Collation::s_unknown},
    {u"UCA", Collation::s_unknown},
    {u"1252LATIN1", u"LEN_RUS"},
    {u"ISO1LATIN1", u"LEN_RUS"},
    {u"ISO9LATIN1", u"LEN_RUS"},
    {u"ISO_1", u"LEN_RUS"},
    {u"ISO_BINENG", u"LEN_RUS"},
    {u"1252SPA", u"LES_RES"},
    {u"1252SWEFIN", u"LSV_RFI"},
    {u"1252NOR", u"LNB_RNO"},
    {u"1250LATIN2", u"LCS_RCZ"},
    {u"1250POL", u"LPL_RPL"},
    {u"1251CYR", u"LRU_RRU"},
    {u"936ZHO", u"LZH_RCN"},
    {u"EUC_CHINA", u"LZH_RCN"},
    {u"950ZHO_HK", u"LZH_RHK"},
    {u"950ZHO_TW", u"LZH_RTW"},
    {u"EUC_TAIWAN", u"LZH_RTW"},
    {u"932JPN", u"LJA_RJP"},
    {u"EUC_JAPAN", u"LJA_RJP"},
    {u"949KOR", u"LKO_RKR"},
    {u"EUC_KOREA", u"LKO_RKR"},
    {u"1257LIT", u"LLT_RLT"},
    {u"1256ARA", u"LAR"},
    {u"1255HEB", u"LHE_RIL"},
    {u"1253ELL", u"LEL_RGR"},
    {u"874THAIBIN", u"LTH_RTH"},
    {u"1254TRK", u"LTR_RTR"},
    {u"1254TRKALT", u"EO_LTR_RTR_S1"},
};

// Compares with the ASCII ranges alone, so an accented or non-Latin letter does not count and a
// "#" name that holds one is quoted.
bool IsAsciiAlphanumeric(char16_t character)
{
    return (character >= u'a' && character <= u'z') || (character >= u'A' && character <= u'Z') ||
        (character >= u'0' && character <= u'9');
}

// "#" alone, or "#" followed by the characters of a plain name: a local temporary table the server
// reads bare. Anything else after the "#" could end the name and go on as SQL.
bool IsTemporaryTableName(const TString &name)
{
    if (name.empty() || name.front() != u'#')
        return false;
    // Starting past the "#" lets "#" alone skip the loop and be accepted. "#tmp_1" passes to its
    // end, while "#a b" fails at the blank and is quoted.
    for (size_t index = 1; index < name.size(); ++index) {
        const char16_t character = name[index];
        if (!IsAsciiAlphanumeric(character) &&
            std::u16string_view(u"_#@$").find(character) == std::u16string_view::npos)
            return false;
    }
    return true;
}

} // namespace SybaseIQText

SybaseIQDialect::SybaseIQDialect()
    : GenericODBCDetectedDialect(TString(SybaseIQConstants::valueClassAttr), VersionNumber(), GetProperties())
{
    // The keys go in as written, and GetCollationFromName looks them up in upper case, so a new
    // row of kCollations must have its server name in upper case to be found.
    for (const auto &[server, platform] : SybaseIQText::kCollations)
        m_collations.emplace(TString(server), TString(platform));
}

SybaseIQDialect::~SybaseIQDialect() = default;

template<typename Dialect>
boost::any *SybaseIQDialect::Create(void *)
{
    // The shared_ptr owns the dialect before InitDialect runs, so an exception while the rows are
    // loaded frees it instead of leaking it.
    std::shared_ptr<Dialect> dialect(new Dialect());
    // On the finished object, so that the most derived DefineIndependentFunctions runs; before
    // InitOnce publishes it.
    static_cast<SybaseIQDialect &>(*dialect).InitDialect();
    // The any holds a shared_ptr to exactly this Dialect type, so a Singleton must name the same
    // class for Create and for ExtractInstance.
    return new boost::any(std::move(dialect));
}

const SybaseIQDialect *SybaseIQDialect::Singleton()
{
    static void *slot = nullptr;
    InitOnce(
        &slot, &SybaseIQDialect::Create<SybaseIQDialect>, nullptr, &DialectInstance::ExtractInstance<SybaseIQDialect>);
    return static_cast<const SybaseIQDialect *>(InitOnceLoad(&slot));
}

const GenericODBC::DialectProperties &SybaseIQDialect::GetProperties()
{
    static void *slot = nullptr;
    return DialectInstance::GetProperties(&slot, &SybaseIQDialect::BuildProperties);
}

std::unique_ptr<GenericODBC::DialectProperties> SybaseIQDialect::BuildProperties()
{
    auto properties = std::make_unique<GenericODBC::DialectProperties>();
    properties->leadCode = 1;
    properties->leadFlag = true;
    properties->maxIdentifierLength = 127;
    properties->identifierQuote = TString(u"\"");
    properties->identifierChars = TString(u"_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz@$#0123456789");
    properties->flag1 = false;
    properties->flag4 = false;
    properties->supportedAggregations = {
        0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 41, 42, 43, 44};
    properties->capabilities = {28241181, 91922622, 196429201, 245420800, 495250335, 518872006, 556628422, 668273753,
        710379188, 767024100, 819410668, 845082322, 862665345, 981948050, 1079811207, 1117358723, 1156474453,
        1191535708, 1402415088, 1406951231, 1430333930, 1455028237, 1527459550, 1621516105, 1667510472, 1712423702,
        1887349449, 1903654490, 1911598980, 1920502042, 2095811703, 2142530211};
    properties->secondaryCapabilities = {
        196429201, 245420800, 767024100, 1156474453, 1667510472, 1712423702, 1818300289, 2095811703};
    properties->codeSet = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 24};
    properties->datePartSet = {5, 6, 7, 8, 9};
    properties->datePartSetsA[0] = {2, 5};
    properties->datePartSetsA[1] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    properties->datePartSetsA[2] = {0, 2, 4, 7, 8, 9};
    properties->typeConversions =
        GenericODBC::TypeConversionPairs({{1, 1}, {1, 4}, {2, 2}, {2, 3}, {2, 4}, {3, 2}, {3, 3}, {3, 4}, {4, 1},
            {4, 2}, {4, 3}, {4, 4}, {4, 5}, {4, 6}, {5, 4}, {5, 5}, {5, 6}, {6, 4}, {6, 5}, {6, 6}});
    properties->smallSetA = {0, 1, 2, 3};
    properties->smallSetB = {0, 1, 2, 3, 4};
    properties->topStyle = GenericODBC::TS_TOP;
    return properties;
}

TString SybaseIQDialect::QuoteIdentifier(const TString &name) const
{
    // The test comes first because quoting is the fallback: a "#" name with a quote or a blank in
    // it fails the test and is quoted like an ordinary name.
    if (SybaseIQText::IsTemporaryTableName(name))
        return name;
    return SQLDialect::QuoteIdentifier(name);
}

std::vector<TString> SybaseIQDialect::FormatSelectInto(const char16_t *selectList, const std::vector<TString> &columns,
    const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
    const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const
{
    const SQL::SelectTop limit(top, units);
    if (limit.IsLimited() && units == ST_SAMPLE_RECORDS) {
        // The whole query, with its own ORDER BY, becomes a derived table without a limit, and the
        // random order and TOP go on the outer select. For 10 sampled rows the result is SELECT
        // TOP 10 * with the INTO clause, FROM the derived table, ORDER BY RAND(). The inner call
        // gets no target, so only the outer select fills the table.
        const TString query =
            FormatSelect(selectList, from, where, groupBy, having, orderBy, SQL::SelectTop::kNoLimit, ST_RECORDS);
        const TString sampled = u"(" + query + u") AS \"_samp_rand\"";
        // Passing ST_RECORDS keeps the second call out of the sampling branch, so the recursion is
        // one level deep.
        return FormatSelectInto(
            u"*", columns, sampled.c_str(), nullptr, nullptr, nullptr, u"RAND()", top, ST_RECORDS, target);
    }
    TString statement;
    const char16_t *condition = where;
    if (selectList) {
        statement += u"SELECT ";
        // Zero is tested before the units, so 0 percent gives an empty result here and does not
        // reach the exception below. The condition "1=0" replaces the caller's WHERE instead of
        // joining it, since no row is wanted anyway.
        if (limit.IsLimited() && limit.GetValue() == 0.0) {
            condition = u"1=0";
        } else if (limit.IsLimited() && units == ST_RECORDS) {
            statement += u"TOP " + limit.Int32Text() + u" ";
        } else if (limit.IsLimited() && units == ST_PERCENT) {
            throw DataSourceException(
                TString(u"The server takes no percentage of rows."), DataSourceExceptionTypes::kQueryCompile);
        }
        statement += selectList;
    }
    // INTO must stand between the select list and FROM. FormatIntoClause ends in a blank, so the
    // target can follow directly.
    if (target)
        statement += u"\n" + FormatIntoClause() + target;
    SQL::AppendPresentClause(statement, u"\nFROM ", from);
    SQL::AppendPresentClause(statement, u"\nWHERE ", condition);
    SQL::AppendPresentClause(statement, u"\nGROUP BY ", groupBy);
    SQL::AppendPresentClause(statement, u"\nHAVING ", having);
    SQL::AppendPresentClause(statement, u"\nORDER BY ", orderBy);
    return {statement};
}

TString SybaseIQDialect::QuoteStringLiteral(const TString &text) const
{
    // Backslashes are doubled in a copy of the raw text, then the base adds the quotes. The four
    // characters a\nb, with a literal backslash, become a\\nb and are read back by the server as
    // they were given.
    return GenericODBCDetectedDialect::QuoteStringLiteral(TString(text).replace(u"\\", u"\\\\"));
}

std::vector<TString> SybaseIQDialect::FormatExplainPlan(const TString &query) const
{
    // The query travels as a string, so its own literals are escaped once more: 'x' inside it
    // becomes ''x''.
    return {u"SELECT HTML_PLAN (" + QuoteStringLiteral(query) + u")"};
}

TString SybaseIQDialect::FormatColumnDefinition(const SQL::ColumnDefinition &column) const
{
    switch (column.dataType) {
    case DT_STRING:
        return SQLDialect::FormatColumnDefinition(column.WithType(DT_STRING, SybaseIQText::kOleDbNarrowString));
    case DT_BOOLEAN:
        return QuoteIdentifier(column.name) + u" TINYINT";
    default:
        return SQLDialect::FormatColumnDefinition(column);
    }
}

Collation SybaseIQDialect::GetCollationFromName(const TString &name, Collation::CaseOpt caseOpt,
    Collation::AccentOpt accentOpt, Collation::SortOpt sortOpt, Collation::PunctOpt punctOpt) const
{
    // "iso_1" is raised to "ISO_1" and finds u"LEN_RUS". Only a name absent from the map returns
    // the unknown collation here; UTF8 and UCA are present with s_unknown and go on to
    // CollationAdapter.
    const auto entry = m_collations.find(ICUUtils::StrToUpper(name, ""));
    if (entry == m_collations.end())
        return GetUnknownCollation();
    // A binary collation is returned at once, so the case, accent, sort and punctuation options
    // have no effect on it.
    if (entry->second == Collation::s_binary)
        return GetBinaryCollation();
    return CollationAdapter::GetCollation(entry->second, caseOpt, accentOpt, sortOpt, punctOpt, 0);
}

TString SybaseIQDialect::FormatStartOfWeek(Expression::DateStartOfWeek sow) const
{
    // The check runs before the addition, so only codes 0 to 6 are shifted: 0 gives "1" and 6
    // gives "7".
    return TString::number(static_cast<int>(Expression::CheckStartOfWeek(sow)) + 1);
}

TString SybaseIQDialect::FormatIntoClause() const
{
    return TString(u"INTO ");
}

void SybaseIQDialect::DefineIndependentFunctions()
{
    // The base's rows must come first: of two formulas for the same function the one added last
    // holds, so these rows replace the generic ones.
    GenericODBCDetectedDialect::DefineIndependentFunctions();
    AddFunctionTable(SybaseIQFunctionTable(), true);
}

SybaseIQ151Dialect::SybaseIQ151Dialect()
{
    // The base constructor passes an empty VersionNumber, so the version is set once that
    // constructor has finished.
    SetVersion(SybaseIQConstants::sVersion151);
}

SybaseIQ151Dialect::~SybaseIQ151Dialect() = default;

const SybaseIQ151Dialect *SybaseIQ151Dialect::Singleton()
{
    // This slot is separate from the one in SybaseIQDialect::Singleton; with a shared slot,
    // whichever class was asked for first would be returned for both.
    static void *slot = nullptr;
    InitOnce(&slot, &SybaseIQDialect::Create<SybaseIQ151Dialect>, nullptr,
        &DialectInstance::ExtractInstance<SybaseIQ151Dialect>);
    return static_cast<const SybaseIQ151Dialect *>(InitOnceLoad(&slot));
}

TString SybaseIQ151Dialect::FormatIntoClause() const
{
    return TString(u"INTO LOCAL TEMPORARY TABLE ");
}

void SybaseIQ151Dialect::DefineIndependentFunctions()
{
    SybaseIQDialect::DefineIndependentFunctions();
    // The shared properties leave these two codes out, so they are added here, beside the table
    // that holds their formulas.
    AddSupportedAggs({SybaseIQText::kMedianAgg, SybaseIQText::kPercentileAgg});
    AddFunctionTable(SybaseIQ151FunctionTable(), true);
}
