/*
 * Writes the SQL text for Aster nCluster: literals, joins, column definitions, inserts and CREATE
 * TABLE. Two singletons share the work, one for servers before 4.6 and one derived from it for
 * later ones, which starts from the older property record and takes capabilities out. Each record
 * is built through DialectInstance from BuildProperties and handed to the constructor before
 * InitDialect runs. String values pass through the value formatter, which chooses between a plain
 * quoted literal and the escaped E'...' form.
 */
#include "connectors/aster/AsterNClusterDialect.h"

#include "connectors/aster/AsterNClusterFunctionTable.h"
#include "connectors/dialects/DialectInstance.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/corsys/StringHelpers.h"
#include "platform/corsys/TFormatString.h"

#include <algorithm>

namespace AsterText {

using Expression::Type;

// The OLE DB storage types a distribution key may have: the integers but the one-byte unsigned,
// Booleans, narrow and wide strings and numerics.
constexpr int32_t kDistributionKeyTypes[] = {2, 3, 11, 16, 18, 19, 20, 21, 129, 130, 131};
// Replaces the type of string columns in FormatColumnDefinition only; the distribution key test
// still sees the column's own type.
constexpr int32_t kOleDbNarrowString = 129;

// What the 4.6 record leaves out of the older one's capabilities.
constexpr uint32_t kCapabilitiesBefore46[] = {1455028237, 91922622, 767024100, 1156474453, 1903654490};

// Both ends count: space and tilde pass, while tab, newline and 0x7f do not. Quote and backslash
// pass too, so EscapedLiteral has to test for them first.
bool IsPrintableAscii(char16_t character)
{
    return character >= 0x20 && character <= 0x7e;
}

} // namespace AsterText

AsterNClusterDialect::AsterNClusterDialect() : AsterNClusterDialect(GetProperties())
{
    // Called here and not in the constructor below, which the 4.6 dialect also uses: while a base
    // constructor runs, virtual calls do not reach the derived class's overrides.
    InitDialect();
}

AsterNClusterDialect::AsterNClusterDialect(const GenericODBC::DialectProperties &properties)
    : GenericODBCDetectedDialect(TString(AsterNClusterConstants::valueClassAttr), VersionNumber(), properties)
{ }

const AsterNClusterDialect *AsterNClusterDialect::Singleton()
{
    // Each class has a slot of its own, so the two dialects stay separate instances.
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<AsterNClusterDialect>(&slot);
}

const GenericODBC::DialectProperties &AsterNClusterDialect::GetProperties()
{
    static void *slot = nullptr;
    return DialectInstance::GetProperties(&slot, &AsterNClusterDialect::BuildProperties);
}

std::unique_ptr<GenericODBC::DialectProperties> AsterNClusterDialect::BuildProperties()
{
    using Expression::Type;
    using GenericODBC::TypeConversionPair;
    auto properties = std::make_unique<GenericODBC::DialectProperties>();
    properties->leadCode = 1;
    properties->leadFlag = true;
    properties->maxIdentifierLength = 63;
    properties->identifierQuote = TString(u"\"");
    properties->identifierChars = TString(u"_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz: 0123456789");
    properties->flag1 = true;
    properties->flag4 = false;
    properties->supportedAggregations = {
        0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 41, 42, 43, 44};
    // The 4.6 dialect erases five of these. It leaves secondaryCapabilities alone, so 767024100
    // and 1156474453 stay in that set for both dialects.
    properties->capabilities = {1406951231, 1455028237, 845082322, 862665345, 1712423702, 91922622, 767024100,
        1156474453, 245420800, 196429201, 1903654490};
    properties->secondaryCapabilities = {
        1712423702, 767024100, 1156474453, 245420800, 196429201, 1818300289, 1667510472, 2095811703};
    properties->codeSet = {0, 1, 2, 4, 8, 11, 23};
    properties->datePartSet = {0, 1, 2, 3, 5, 6, 7, 8, 9};
    properties->datePartSetsA[2] = {0, 2, 4, 7, 8, 9};
    properties->datePartSetC = {0, 2, 4, 7, 8, 9};
    // Strings convert to all six types and Bool only to itself and strings. There is no direct
    // pair between a number and a date or datetime; such a conversion has to pass through a
    // string.
    const Type b = Type::Bool, r = Type::Real, i = Type::Int, s = Type::Str, t = Type::DateTime, d = Type::Date;
    for (const auto &[from, to] :
        std::initializer_list<std::pair<Type, Type>>{{b, b}, {b, s}, {r, r}, {r, i}, {r, s}, {i, r}, {i, i}, {i, s},
            {s, b}, {s, r}, {s, i}, {s, s}, {s, t}, {s, d}, {t, s}, {t, t}, {t, d}, {d, s}, {d, t}, {d, d}})
        properties->typeConversions.insert(TypeConversionPair(from, to));
    properties->secondaryTypeConversions = {TypeConversionPair(i, i), TypeConversionPair(s, i)};
    properties->odbcConversions = {
        {4, 4}, {4, -7}, {5, 4}, {5, -7}, {12, 4}, {12, -7}, {-7, 4}, {-7, -7}, {-6, 4}, {-6, -7}};
    properties->odbcTypeOf = {{static_cast<uint8_t>(i), 4}, {static_cast<uint8_t>(s), 12}};
    properties->smallSetA = {0, 1, 2, 3};
    properties->smallSetB = {0, 1, 2, 3, 4};
    properties->topStyle = GenericODBC::TS_LIMIT;
    return properties;
}

// Works on the narrow bytes, not the characters, so a character of several bytes becomes several
// escapes. For example, it's followed by a tab gives E'it''s\x09'.
TString AsterNClusterDialect::EscapedLiteral(const TString &text)
{
    RefuseNul(text, u"text");
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    const std::string bytes = text.toStdString();
    TString literal;
    // Room for the E, the two quotes and every byte doubled. A hex escape takes four characters,
    // so the string may still grow.
    literal.reserve(bytes.size() * 2 + 3);
    literal += u"E'";
    for (const char byte : bytes) {
        // Where char is signed, a byte such as 0xe9 is negative; without this cast the shift below
        // would give an index outside kDigits.
        const auto value = static_cast<unsigned char>(byte);
        const auto character = static_cast<char16_t>(value);
        // Comes before the printable test, which would let both characters through undoubled.
        if (character == u'\'' || character == u'\\') {
            literal.push_back(character);
            literal.push_back(character);
        } else if (AsterText::IsPrintableAscii(character)) {
            literal.push_back(character);
        } else {
            literal += u"\\x";
            // Always two digits, so a following character that happens to be a hex digit is not
            // read as part of the escape.
            literal.push_back(kDigits[value >> 4]);
            literal.push_back(kDigits[value & 0x0f]);
        }
    }
    literal.push_back(u'\'');
    return literal;
}

TString AsterNClusterDialect::QuoteStringLiteral(const TString &text) const
{
    // With standard_conforming_strings off the server reads a backslash in a plain literal as an
    // escape, and '\'' would end it early.
    if (text.contains(u'\\'))
        return EscapedLiteral(text);
    return GenericODBCDetectedDialect::QuoteStringLiteral(text);
}

BaseDialect::DataValueFormatter *AsterNClusterDialect::MakeDataValueFormatter() const
{
    return new AsterNClusterDataValueFormatter(*this);
}

TString AsterNClusterDialect::FormatJoin(
    const TString &left, const TString &right, SQLJoinType type, const TString &condition) const
{
    // A join without a condition still needs one in its ON clause; 1=1 pairs every left row with
    // every right row.
    return GenericODBCDetectedDialect::FormatJoin(left, right, type, condition.empty() ? TString(u"1=1") : condition);
}

TString AsterNClusterDialect::FormatColumnDefinition(const SQL::ColumnDefinition &column) const
{
    // The column passed in is const and stays as it is; only the definition text is made from the
    // narrow type.
    if (column.dataType == DT_STRING)
        return GenericODBCDetectedDialect::FormatColumnDefinition(
            column.WithType(DT_STRING, AsterText::kOleDbNarrowString));
    return GenericODBCDetectedDialect::FormatColumnDefinition(column);
}

TString AsterNClusterDialect::FormatIntegerPart(const TString &expression) const
{
    // TRUNC comes first because a cast alone may round: 2.7 gives 2 and -2.7 gives -2.
    return Expression::TranslateFormula(TString(u"CAST(TRUNC(%1) AS INTEGER)"), {expression});
}

TString AsterNClusterDialect::FormatFractionalPart(const TString &expression) const
{
    // The remainder keeps the sign: -2.7 gives -0.7. The expression appears twice in the SQL, so
    // the server may evaluate it twice.
    return Expression::TranslateFormula(TString(u"(%1 - TRUNC(%1))"), {expression});
}

TString AsterNClusterDialect::FormatIntervalLiteral(int32_t count, Expression::DatePart part) const
{
    return FormatUnitInIntervalLiteral(count, part);
}

void AsterNClusterDialect::DefineIndependentFunctions()
{
    // The inherited functions are registered before this dialect's table; the 4.6 dialect adds its
    // own after both.
    GenericODBCDetectedDialect::DefineIndependentFunctions();
    AddFunctionTable(AsterNClusterFunctionTable(), true);
}

void AsterNClusterDialect::AsterNClusterDataValueFormatter::InspectBool(bool value)
{
    SetResult(TString(value ? u"true" : u"false"));
}

void AsterNClusterDialect::AsterNClusterDataValueFormatter::InspectString(const Collation &, const TString &text)
{
    // Plain ASCII, the empty string included, goes to QuoteStringLiteral, which still changes to
    // the escaped form for a backslash. Other text is escaped directly, so the literal itself is
    // pure ASCII.
    if (std::all_of(text.begin(), text.end(), &AsterText::IsPrintableAscii)) {
        SetResult(GetDialect().QuoteStringLiteral(text));
        return;
    }
    SetResult(EscapedLiteral(text));
}

AsterNCluster46Dialect::AsterNCluster46Dialect() : AsterNClusterDialect(GetProperties())
{
    // Runs once the base part is complete, so this class's overrides are in effect.
    InitDialect();
}

const AsterNCluster46Dialect *AsterNCluster46Dialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<AsterNCluster46Dialect>(&slot);
}

const GenericODBC::DialectProperties &AsterNCluster46Dialect::GetProperties()
{
    static void *slot = nullptr;
    return DialectInstance::GetProperties(&slot, &AsterNCluster46Dialect::BuildProperties);
}

std::unique_ptr<GenericODBC::DialectProperties> AsterNCluster46Dialect::BuildProperties()
{
    // A copy of the older record, so a property changed there reaches 4.6 as well, and the erasing
    // below leaves the shared original intact.
    auto properties = std::make_unique<GenericODBC::DialectProperties>(AsterNClusterDialect::GetProperties());
    for (const uint32_t capability : AsterText::kCapabilitiesBefore46)
        properties->capabilities.erase(capability);
    return properties;
}

std::vector<TString> AsterNCluster46Dialect::FormatInsert(const TString &table,
    const std::vector<SQL::ColumnDefinition> &columns, const std::vector<RefCntPtr<Tuple>> &tuples) const
{
    // The length has no effect in this class, whose FormatBulkInsert ignores it and puts all rows
    // in one statement.
    return FormatBulkInsert(table, columns, tuples, 32768);
}

// Makes a FACT table hashed on the first column whose type may be a key, or a DIMENSION table when
// no column qualifies. With columns price (type 5), id (3) and name (130), price is passed over
// and the text ends in DISTRIBUTE BY HASH ("id").
std::vector<TString> AsterNCluster46Dialect::FormatCreateTable(
    const QualifiedName &table, bool temporary, bool, const std::vector<SQL::ColumnDefinition> &columns) const
{
    COR_CHECK(!columns.empty());
    std::vector<TString> definitions;
    TString distributionKey;
    for (const SQL::ColumnDefinition &column : columns) {
        TString definition = FormatColumnDefinition(column);
        if (!definition.empty())
            definitions.push_back(std::move(definition));
        const bool candidate =
            std::find(std::begin(AsterText::kDistributionKeyTypes), std::end(AsterText::kDistributionKeyTypes),
                column.oleDbType) != std::end(AsterText::kDistributionKeyTypes);
        // Only the first candidate is kept, so column order decides the key.
        if (candidate && distributionKey.empty())
            distributionKey = QuoteIdentifier(column.name);
    }
    // The DIMENSION form has no %4; the key passed for it below is empty in that case.
    const char16_t *statement = distributionKey.empty()
        ? u"CREATE %1DIMENSION TABLE %2 (\n\t%3\n\t)"
        : u"CREATE %1FACT TABLE %2 (\n\t%3\n\t) DISTRIBUTE BY HASH (%4)";
    return {TFormatString(TString(statement))
                .arg(temporary ? u"TEMPORARY " : u"")
                .arg(QuoteQualifiedName(table))
                .arg(JoinString(definitions, TString(u",\n\t")))
                .arg(distributionKey)
                .str()};
}

std::vector<TString> AsterNCluster46Dialect::FormatBulkInsert(const TString &table,
    const std::vector<SQL::ColumnDefinition> &columns, const std::vector<RefCntPtr<Tuple>> &tuples, uint64_t) const
{
    // Without a length every row joins the one statement.
    std::vector<TString> statements = AsterNClusterDialect::FormatBulkInsert(table, columns, tuples, 0);
    // Guards front() below and the promise of a single statement: a base result that is empty or
    // split stops here.
    COR_CHECK(statements.size() == 1);
    return {statements.front() + u";\n"};
}

void AsterNCluster46Dialect::DefineIndependentFunctions()
{
    AsterNClusterDialect::DefineIndependentFunctions();
    AddFunctionTable(AsterNCluster46FunctionTable(), true);
}
