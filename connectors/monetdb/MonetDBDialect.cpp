#include "connectors/monetdb/MonetDBDialect.h"

#include "connectors/dialects/DialectInstance.h"
#include "connectors/monetdb/MonetDBFunctionTable.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/TLocale.h"
#include "platform/cordata/SelectTop.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/corsys/StringHelpers.h"
#include "platform/corsys/TFormatString.h"

#include <limits>

namespace MonetDBText {

using DataSourceExceptionTypes::kQueryCompile;

// OLE DB storage types of the column definitions.
constexpr int32_t kOleDbSingle = 4;
constexpr int32_t kOleDbDouble = 5;
constexpr int32_t kOleDbWideString = 130;
constexpr uint64_t kDefaultStringLength = 255;
constexpr uint64_t kInsertLength = 32768;

// What a mangled name may hold.
constexpr std::u16string_view kMangledNameChars =
    u" _ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789:#@()-";

const char16_t *TemporaryPrefix(bool temporary, bool global)
{
    return !temporary ? u"" : global ? u"GLOBAL TEMPORARY " : u"LOCAL TEMPORARY ";
}

TString FormatIso(const DateTime &value, int format)
{
    return value.Format(LookupDateTimeParsingFormatString(format), TLocale::GetISODefaultLocale());
}

// The clause of a sample of the percentage; none for the whole table. The server reads SAMPLE 1 as
// one row, so a fraction that prints as 1 (from about 99.99995 percent up) is the whole table too.
TString SamplePercentClause(double percent)
{
    if (percent >= 100.0)
        return TString();
    const float fraction = static_cast<float>(percent) / 100.0f;
    const TString text = TString::number(static_cast<double>(fraction), 'g', 6);
    return text == u"1" ? TString() : u"\nSAMPLE " + text;
}

TString LimitClause(const SQL::SelectTop &limit)
{
    switch (limit.GetUnits()) {
    case ST_SAMPLE_PERCENT:
        return SamplePercentClause(limit.GetValue());
    case ST_SAMPLE_RECORDS:
        return u"\nSAMPLE " + limit.Int32Text();
    case ST_PERCENT:
        // LIMIT of the percentage would be that many rows.
        throw DataSourceException(TString(u"The server takes no percentage of the first rows."), kQueryCompile);
    default:
        return u"\nLIMIT " + limit.Int32Text();
    }
}

} // namespace MonetDBText

MonetDBDialect::MonetDBDialect()
    : GenericODBCDetectedDialect(TString(MonetDBConstants::valueClassAttr), VersionNumber(), GetProperties())
{
    // Last: the table's composed rows ask this class's operations.
    InitDialect();
}

const MonetDBDialect *MonetDBDialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<MonetDBDialect>(&slot);
}

const GenericODBC::DialectProperties &MonetDBDialect::GetProperties()
{
    static void *slot = nullptr;
    return DialectInstance::GetProperties(&slot, &MonetDBDialect::BuildProperties);
}

std::unique_ptr<GenericODBC::DialectProperties> MonetDBDialect::BuildProperties()
{
    auto properties = std::make_unique<GenericODBC::DialectProperties>();
    properties->leadCode = 1;
    properties->leadFlag = true;
    properties->maxIdentifierLength = 31;
    properties->identifierQuote = TString(u"\"");
    properties->identifierChars = TString(u"_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789@#$");
    properties->flag1 = false;
    properties->flag4 = false;
    properties->supportedAggregations = {
        0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 26, 27, 28, 29, 30, 31, 32, 33, 41};
    properties->capabilities = {1406951231, 1079811207, 1887349449, 518872006, 1044427931, 28241181, 556628422,
        710379188, 1455028237, 1156474453, 245420800, 1712423702, 1920502042, 845082322, 2142530211, 1911598980,
        196429201, 668273753, 495250335, 862665345, 1117358723, 767024100};
    properties->secondaryCapabilities = {1667510472, 2095811703};
    properties->codeSet = {8, 11};
    properties->datePartSet = {1, 2, 6, 7, 8, 9};
    properties->datePartSetC = {0, 2, 4, 7, 8, 9};
    properties->typeConversions =
        GenericODBC::TypeConversionPairs({{1, 1}, {1, 3}, {1, 4}, {2, 2}, {2, 3}, {2, 4}, {3, 2}, {3, 3}, {3, 4},
            {4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5}, {4, 6}, {5, 4}, {5, 5}, {5, 6}, {6, 4}, {6, 5}, {6, 6}});
    properties->smallSetA = {0, 1, 2, 3};
    properties->smallSetB = {0, 1, 2, 3};
    properties->topStyle = GenericODBC::TS_LIMIT;
    return properties;
}

TString MonetDBDialect::QuoteStringLiteral(const TString &text) const
{
    RefuseNul(text, u"text");
    if (!text.contains(u'\\'))
        return GenericODBCDetectedDialect::QuoteStringLiteral(text);
    // A server that reads backslash escapes and one that does not read the same value here.
    return u"E'" + TString(text).replace(u"\\", u"\\\\").replace(u"'", u"''") + u"'";
}

TString MonetDBDialect::MangleIdentifier(const TString &name) const
{
    TString mangled = GenericODBCDetectedDialect::MangleIdentifier(name);
    return mangled.TrimRight();
}

bool MonetDBDialect::IsValidIdentifierChar(char16_t character) const
{
    return MonetDBText::kMangledNameChars.find(character) != std::u16string_view::npos;
}

BaseDialect::DataValueFormatter *MonetDBDialect::MakeDataValueFormatter() const
{
    return new MonetDBDataValueFormatter(*this);
}

std::vector<TString> MonetDBDialect::FormatInsert(const TString &table,
    const std::vector<SQL::ColumnDefinition> &columns, const std::vector<RefCntPtr<Tuple>> &tuples) const
{
    return FormatBulkInsert(table, columns, tuples, MonetDBText::kInsertLength);
}

std::vector<TString> MonetDBDialect::FormatSelectInto(const char16_t *selectList, const std::vector<TString> &columns,
    const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
    const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const
{
    const SQL::SelectTop limit(top, units);
    TString query = ComposeClauses(selectList, from, where, groupBy, having, orderBy);
    if (limit.IsLimited())
        query += MonetDBText::LimitClause(limit);
    if (!target || !*target)
        return {query};
    return FormatCreateTableAs(target, columns, query.c_str(), true, true, false);
}

TString MonetDBDialect::FormatCreateSchema(const TString &schema) const
{
    return u"CREATE SCHEMA AUTHORIZATION " + QuoteIdentifier(schema);
}

std::vector<TString> MonetDBDialect::FormatCreateTable(
    const QualifiedName &table, bool temporary, bool global, const std::vector<SQL::ColumnDefinition> &columns) const
{
    COR_CHECK(!columns.empty());
    std::vector<TString> definitions;
    for (const SQL::ColumnDefinition &column : columns) {
        TString definition = FormatColumnDefinition(column);
        if (!definition.empty())
            definitions.push_back(std::move(definition));
    }
    COR_CHECK(!definitions.empty());
    TString statement = TFormatString(u"CREATE %1TABLE %2 (\n\t%3\n\t)")
                            .arg(MonetDBText::TemporaryPrefix(temporary, global))
                            .arg(QuoteQualifiedName(table))
                            .arg(JoinString(definitions, TString(u",\n\t")))
                            .str();
    if (temporary)
        statement += u" ON COMMIT PRESERVE ROWS";
    return {statement};
}

TString MonetDBDialect::FormatColumnDefinition(const SQL::ColumnDefinition &column) const
{
    TString type;
    switch (column.dataType) {
    case DT_REAL:
        if (column.oleDbType == MonetDBText::kOleDbSingle)
            type = TString(u"FLOAT");
        else if (column.oleDbType == MonetDBText::kOleDbDouble)
            type = TString(u"DOUBLE");
        break;
    case DT_STRING: {
        uint64_t length = column.length.value_or(MonetDBText::kDefaultStringLength);
        if (column.oleDbType == MonetDBText::kOleDbWideString) {
            if (length > std::numeric_limits<uint64_t>::max() / 2)
                throw DataSourceException(
                    TFormatString(u"The column %1 is longer than the server can store.").arg(column.name).str(),
                    MonetDBText::kQueryCompile);
            length *= 2;
        }
        type = TFormatString(u"%1(%2)")
                   .arg(column.fixedLength ? u"CHAR" : u"VARCHAR")
                   .arg(static_cast<unsigned long long>(length))
                   .str();
        break;
    }
    case DT_BOOLEAN:
        type = TString(u"BOOLEAN");
        break;
    case DT_DATE:
        type = TString(u"DATE");
        break;
    default:
        break;
    }
    if (type.empty())
        return GenericODBCDetectedDialect::FormatColumnDefinition(column);
    return QuoteIdentifier(column.name) + u" " + type + (column.nullable ? u"" : u" NOT NULL");
}

void MonetDBDialect::DefineIndependentFunctions()
{
    GenericODBCDetectedDialect::DefineIndependentFunctions();
    AddFunctionTable(MonetDBFunctionTable(), true);
}

TString MonetDBDialect::AddCorvaneTypeConversion(
    const TString &formula, Expression::Type from, Expression::Type to) const
{
    using Expression::Type;
    const char16_t *conversion = nullptr;
    if (to == Type::Date)
        conversion = u"CAST(%1 AS DATE)";
    else if (to == Type::DateTime)
        conversion = u"CAST(%1 AS TIMESTAMP)";
    else if (to == Type::Int && from == Type::Real)
        conversion = u"CAST(%1 AS BIGINT)";
    else if (to == Type::Int && from == Type::Str)
        conversion = u"CAST(CAST(%1 AS FLOAT) AS BIGINT)";
    if (!conversion)
        return GenericODBCDetectedDialect::AddCorvaneTypeConversion(formula, from, to);
    return Expression::TranslateFormula(TString(conversion), {formula});
}

TString MonetDBDialect::FormatIntegerPart(const TString &expression) const
{
    return Expression::TranslateFormula(TString(u"CASE WHEN %1 >=0 THEN FLOOR(%1) ELSE CEIL(%1) END"), {expression});
}

std::vector<TString> MonetDBDialect::FormatCreateTableAs(const char16_t *table, const std::vector<TString> &,
    const char16_t *query, bool withData, bool temporary, bool global) const
{
    COR_CHECK(table && *table);
    COR_CHECK(query && *query);
    TString statement = TFormatString(u"CREATE %1TABLE %2 AS (\n\t%3\n\t)\n%4")
                            .arg(MonetDBText::TemporaryPrefix(temporary, global))
                            .arg(table)
                            .arg(query)
                            .arg(withData ? u"WITH DATA" : u"WITH NO DATA")
                            .str();
    if (temporary)
        statement += u"\nON COMMIT PRESERVE ROWS";
    return {statement};
}

Collation MonetDBDialect::GetCollation() const
{
    return GetBinaryCollation();
}

void MonetDBDialect::MonetDBDataValueFormatter::InspectDate(const DateTime &value)
{
    SetResult(u"DATE'" + MonetDBText::FormatIso(value, DTPF_DATE) + u"'");
}

void MonetDBDialect::MonetDBDataValueFormatter::InspectDatetime(const DateTime &value)
{
    const int format = value.GetMilliseconds() > 0 ? DTPF_DATETIME_FRACTION : DTPF_DATETIME;
    SetResult(u"TIMESTAMP'" + MonetDBText::FormatIso(value, format) + u"'");
}
