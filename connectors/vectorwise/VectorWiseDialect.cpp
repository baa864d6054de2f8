/*
 * Turns literals, identifiers, column definitions, conversions and whole statements into SQL text
 * the server accepts. Both dialects are shared singletons built on one properties record, and
 * their function tables are stacked: the family's functions, then the VectorWise rows, then the
 * 2.0 rows for the newer dialect. Values are written by a formatter that the dialect creates,
 * which sends plain ASCII text to the dialect's quoting and other text to UnicodeLiteral. Cases
 * without a VectorWise form fall through to the base classes.
 */
#include "connectors/vectorwise/VectorWiseDialect.h"

#include "connectors/dialects/DialectInstance.h"
#include "connectors/vectorwise/VectorWiseFunctionTable.h"
#include "platform/corcore/CollationAdapter.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/corsys/TFormatString.h"

#include <algorithm>

namespace VectorWiseText {

// OLE DB type codes, compared with a column's oleDbType in FormatColumnDefinition to choose
// between FLOAT4 and FLOAT8 and to decide on the N prefix and the doubled length.
constexpr int32_t kOleDbReal4 = 4;
constexpr int32_t kOleDbReal8 = 5;
constexpr int32_t kOleDbNarrowString = 129;
constexpr int32_t kOleDbWideString = 130;
constexpr uint32_t kDefaultStringLength = 255;
constexpr uint64_t kInsertLength = 32768;

// Not the same set as identifierChars in BuildProperties: this one also keeps the blank, colon,
// parentheses and hyphen, but not the dollar sign.
constexpr std::u16string_view kMangleKeeps = u" _ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789:#@()-";

bool IsPrintableAscii(char16_t character)
{
    // Runs from the blank to the tilde. A tab (9) or DEL (127) falls outside, so a text holding
    // one is written as a U&'' literal.
    return character >= 32 && character <= 126;
}

} // namespace VectorWiseText

VectorWiseDialect::VectorWiseDialect()
    : GenericODBCDetectedDialect(TString(VectorWiseConstants::valueClassAttr), VersionNumber(), GetProperties())
{
    InitDialect();
}

const VectorWiseDialect *VectorWiseDialect::Singleton()
{
    // Keeps the shared instance between calls. VectorWise20Dialect::Singleton has a slot of its
    // own, so the two dialects exist side by side.
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<VectorWiseDialect>(&slot);
}

const GenericODBC::DialectProperties &VectorWiseDialect::GetProperties()
{
    static void *slot = nullptr;
    return DialectInstance::GetProperties(&slot, &VectorWiseDialect::BuildProperties);
}

std::unique_ptr<GenericODBC::DialectProperties> VectorWiseDialect::BuildProperties()
{
    using Expression::Type;
    auto properties = std::make_unique<GenericODBC::DialectProperties>();
    properties->leadCode = 1;
    properties->leadFlag = true;
    properties->maxIdentifierLength = 31;
    properties->identifierQuote = TString(u"\"");
    properties->identifierChars = TString(u"_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789@#$");
    properties->flag1 = false;
    properties->flag4 = false;
    properties->supportedAggregations = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 41};
    properties->capabilities = {28241181, 196429201, 245420800, 495250335, 518872006, 556628422, 668273753, 710379188,
        767024100, 845082322, 862665345, 1044427931, 1079811207, 1117358723, 1156474453, 1406951231, 1455028237,
        1712423702, 1887349449, 1911598980, 1920502042, 2142530211};
    properties->codeSet = {2, 8, 11, 24};
    properties->datePartSet = {1, 2, 6, 7, 9};
    const Type b = Type::Bool, r = Type::Real, i = Type::Int, s = Type::Str, t = Type::DateTime, d = Type::Date;
    // Pairs are source then target. Text is the only type that converts to all six; a boolean goes
    // only to itself or to text, and no pair joins numbers with dates directly.
    for (const auto &[from, to] :
        std::initializer_list<std::pair<Type, Type>>{{b, b}, {b, s}, {r, r}, {r, i}, {r, s}, {i, r}, {i, i}, {i, s},
            {s, b}, {s, r}, {s, i}, {s, s}, {s, t}, {s, d}, {t, s}, {t, t}, {t, d}, {d, s}, {d, t}, {d, d}})
        properties->typeConversions.insert(GenericODBC::TypeConversionPair(from, to));
    properties->smallSetA = {0, 1, 2, 3};
    properties->smallSetB = {0, 1, 2, 3};
    properties->topStyle = GenericODBC::TS_TOP;
    return properties;
}

TString VectorWiseDialect::UnicodeLiteral(const TString &text)
{
    RefuseNul(text, u"text");
    TString literal(u"U&'");
    for (const char16_t character : text) {
        // Tested before the printable range, because a quote and a backslash are printable too.
        // Left single, the quote would end the literal and the backslash would start an escape, so
        // it's becomes U&'it''s'.
        if (character == u'\'' || character == u'\\') {
            literal.push_back(character);
            literal.push_back(character);
        } else if (VectorWiseText::IsPrintableAscii(character)) {
            literal.push_back(character);
        } else {
            // Four digits padded with zeros, so U+0416 is written \0416. The loop sees UTF-16
            // units, so a character outside the basic plane becomes two escapes, one for each
            // surrogate.
            literal += TFormatString(u"\\%1").arg(static_cast<unsigned>(character), 4, 16, u'0').str();
        }
    }
    literal.push_back(u'\'');
    return literal;
}

TString VectorWiseDialect::MangleIdentifier(const TString &name) const
{
    // The replacement works on the base's result, one UTF-16 unit at a time, and trimming comes
    // after it. A name that is "Price$ " at this point ends as "Price_", while a trailing tab has
    // already become an underscore and is kept.
    TString mangled = SQLDialect::MangleIdentifier(name);
    for (char16_t &character : mangled)
        if (VectorWiseText::kMangleKeeps.find(character) == std::u16string_view::npos)
            character = u'_';
    mangled.TrimRight();
    return mangled;
}

BaseDialect::DataValueFormatter *VectorWiseDialect::MakeDataValueFormatter() const
{
    return new VectorWiseDataValueFormatter(*this);
}

std::vector<TString> VectorWiseDialect::FormatInsert(const TString &table,
    const std::vector<SQL::ColumnDefinition> &columns, const std::vector<RefCntPtr<Tuple>> &tuples) const
{
    return FormatBulkInsert(table, columns, tuples, VectorWiseText::kInsertLength);
}

std::vector<TString> VectorWiseDialect::FormatSelectInto(const char16_t *selectList, const std::vector<TString> &,
    const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
    const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const
{
    // The family's SELECT … INTO needs a target; the plain query is its one select.
    const TString plain =
        GenericODBCDetectedDialect::FormatSelect(selectList, from, where, groupBy, having, orderBy, top, units);
    // Without a target the query is returned as it is and creates no table.
    if (!target)
        return {plain};
    // The target goes in exactly as given; no quoting is done here.
    return {TFormatString(u"CREATE TEMPORARY TABLE %1 AS\n%2\nDISTRIBUTED RANDOMLY").arg(target).arg(plain).str()};
}

std::vector<TString> VectorWiseDialect::FormatExplainPlan(const TString &query) const
{
    return {u"EXPLAIN " + query};
}

TString VectorWiseDialect::FormatCreateSchema(const TString &schema) const
{
    return u"CREATE SCHEMA AUTHORIZATION " + QuoteIdentifier(schema);
}

TString VectorWiseDialect::FormatColumnDefinition(const SQL::ColumnDefinition &column) const
{
    // Stays empty when no case below picks a type, which is the signal to leave the whole
    // definition to the SQL base. A DT_REAL column whose OLE DB type is neither of the two real
    // codes takes that path.
    TString type;
    switch (column.dataType) {
    case DT_REAL:
        if (column.oleDbType == VectorWiseText::kOleDbReal4)
            type = TString(u"FLOAT4");
        else if (column.oleDbType == VectorWiseText::kOleDbReal8)
            type = TString(u"FLOAT8");
        break;
    case DT_STRING: {
        // Only a missing length takes the default. A wide varying column of length 20 becomes
        // NVARCHAR(40), and NVARCHAR(510) without a length; a narrow fixed one of 20 becomes
        // CHAR(20). Other OLE DB types get the N prefix without the doubling.
        uint64_t length = column.length ? *column.length : VectorWiseText::kDefaultStringLength;
        if (column.oleDbType == VectorWiseText::kOleDbWideString)
            length *= 2;
        type = TFormatString(u"%1%2(%3)")
                   .arg(column.oleDbType == VectorWiseText::kOleDbNarrowString ? u"" : u"N")
                   .arg(column.fixedLength ? u"CHAR" : u"VARCHAR")
                   .arg(static_cast<unsigned long long>(length))
                   .str();
        break;
    }
    case DT_BOOLEAN:
        type = TString(u"TINYINT");
        break;
    case DT_DATE:
        type = TString(u"ANSIDATE");
        break;
    default:
        break;
    }
    if (type.empty())
        return SQLDialect::FormatColumnDefinition(column);
    return QuoteIdentifier(column.name) + u" " + type + (column.nullable ? u"" : u" NOT NULL");
}

TString VectorWiseDialect::AddCorvaneTypeConversion(
    const TString &formula, Expression::Type from, Expression::Type to) const
{
    using Expression::Type;
    const char16_t *conversion = nullptr;
    // The target is tested first, so a date or datetime target is cast whatever the source is. For
    // integers only real and text sources are handled here; a text passes through FLOAT8 so that
    // one such as '12.5' is read as a number before it is narrowed.
    if (to == Type::Date)
        conversion = u"CAST(%1 AS ANSIDATE)";
    else if (to == Type::DateTime)
        conversion = u"CAST(%1 AS TIMESTAMP)";
    else if (to == Type::Int && from == Type::Real)
        conversion = u"CAST(%1 AS BIGINT)";
    else if (to == Type::Int && from == Type::Str)
        conversion = u"CAST(CAST(%1 AS FLOAT8) AS BIGINT)";
    if (!conversion)
        return GenericODBCDetectedDialect::AddCorvaneTypeConversion(formula, from, to);
    return Expression::TranslateFormula(TString(conversion), {formula});
}

TString VectorWiseDialect::FormatIntegerPart(const TString &expression) const
{
    return Expression::TranslateFormula(TString(u"CAST(%1 AS INTEGER)"), {expression});
}

TString VectorWiseDialect::FormatFractionalPart(const TString &expression) const
{
    // The sign is dropped: -2.75 minus its truncation -2 is -0.75, which gives 0.75. The
    // expression appears twice in the result.
    return Expression::TranslateFormula(TString(u"ABS(%1 - TRUNC(%1,0))"), {expression});
}

TString VectorWiseDialect::FormatIntervalLiteral(int32_t count, Expression::DatePart part) const
{
    return GenericODBCDetectedDialect::FormatIntervalLiteral(count, part);
}

Collation VectorWiseDialect::GetCollationFromName(const TString &name) const
{
    if (name.EqualsNoCase(u"unicode_french"))
        return CollationAdapter::GetCollation(TString(u"LFR"), Collation::CaseDefault, Collation::AccentDefault,
            Collation::SortDefault, Collation::PunctDefault, 0);
    return GetBinaryCollation();
}

void VectorWiseDialect::DefineIndependentFunctions()
{
    // The family's functions have to be in place first, so that the VectorWise rows are laid over
    // them and not the other way round.
    GenericODBCDetectedDialect::DefineIndependentFunctions();
    AddFunctionTable(VectorWiseFunctionTable(), true);
}

void VectorWiseDialect::VectorWiseDataValueFormatter::InspectBool(bool value)
{
    // A number rather than a keyword, in line with FormatColumnDefinition, which declares boolean
    // columns as TINYINT.
    SetResult(TString(value ? u"1" : u"0"));
}

void VectorWiseDialect::VectorWiseDataValueFormatter::InspectString(const Collation &, const TString &text)
{
    // An empty text passes this test and is quoted the ordinary way. A NUL fails it, and is then
    // refused by UnicodeLiteral.
    if (std::all_of(text.begin(), text.end(), &VectorWiseText::IsPrintableAscii)) {
        SetResult(GetDialect().QuoteStringLiteral(text));
        return;
    }
    SetResult(UnicodeLiteral(text));
}

VectorWise20Dialect::VectorWise20Dialect()
{
    // While the base constructor runs, virtual calls reach only VectorWiseDialect's versions, so
    // the 2.0 rows need this separate call. By then the inherited table is complete and the rows
    // land on top of it.
    VectorWise20Dialect::DefineIndependentFunctions();
}

const VectorWise20Dialect *VectorWise20Dialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<VectorWise20Dialect>(&slot);
}

void VectorWise20Dialect::DefineIndependentFunctions()
{
    // Does not call the parent's version, since the base constructor has already set up those
    // functions.
    AddFunctionTable(VectorWise20FunctionTable(), true);
}
