/*
 * Writes Splunk's SQL as a set of differences from the generic ODBC family: a small function
 * table, a property record and two overridden text formatters. The singleton's constructor hands
 * the property record to the base class and then runs InitDialect. DefineIndependentFunctions adds
 * the function table after the family's own definitions. The singleton and the property record
 * each have a static slot of their own, which DialectInstance works on.
 */
#include "connectors/splunk/SplunkDialect.h"

#include "connectors/dialects/DialectInstance.h"
#include "platform/cordata/FunctionRow.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/corsys/CorvaneException.h"

namespace SplunkRows {

using namespace FunctionTable;
using namespace FunctionTable::Letters;

// A boolean that is neither 1 nor NULL counts as false.
constexpr Row kSplunkRows[] = {
    Function1(u"STR", FC_TYPE_CONVERSION, b, s,
        u"(CASE\n\tWHEN %1 = 1 THEN '1'\n\tWHEN NOT %1 = 1 THEN '0'\n\tELSE NULL END)"),
    Function1(
        u"INT", FC_TYPE_CONVERSION, b, i, u"(CASE\n\tWHEN %1 = 1 THEN 1\n\tWHEN NOT %1 = 1 THEN 0\n\tELSE NULL END)"),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, b, r,
        u"(CASE\n\tWHEN %1 = 1 THEN 1.0\n\tWHEN NOT %1 = 1 THEN 0.0\n\tELSE NULL END)"),
    Function2(Expression::OPFN_NEQUAL, FC_OPERATOR, s, s, b, u"(%1 != %2)"),
};

// The three conversion rows test %1 twice. For 0 the first test fails and the second holds, giving
// '0', 0 or 0.0; for NULL both comparisons are unknown, so the value falls through to ELSE NULL
// instead of turning into false.
constexpr Table kSplunkTable = MakeTable("Splunk", kSplunkRows);

} // namespace SplunkRows

const FunctionTable::Table &SplunkFunctionTable()
{
    return SplunkRows::kSplunkTable;
}

SplunkDialect::SplunkDialect()
    : GenericODBCDetectedDialect(TString(SplunkConstants::valueClassAttr), VersionNumber(), GetProperties())
{
    // Called here and not from a base constructor: virtual calls reach this class's overrides only
    // once the bases are built.
    InitDialect();
}

const SplunkDialect *SplunkDialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<SplunkDialect>(&slot);
}

const GenericODBC::DialectProperties &SplunkDialect::GetProperties()
{
    static void *slot = nullptr;
    return DialectInstance::GetProperties(&slot, &SplunkDialect::BuildProperties);
}

std::unique_ptr<GenericODBC::DialectProperties> SplunkDialect::BuildProperties()
{
    using Expression::Type;
    auto properties = std::make_unique<GenericODBC::DialectProperties>();
    properties->leadCode = 1;
    properties->leadFlag = true;
    properties->maxIdentifierLength = 254;
    properties->identifierQuote = TString(u"\"");
    properties->identifierChars = TString(u"_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.()->/'");
    properties->flag1 = true;
    properties->flag4 = false;
    // Takes in 0 to 9, 14 to 24, 26 to 33 and 41, thirty codes; 10 to 13, 25 and 34 to 40 stay
    // out.
    for (int32_t code = 0; code <= 41; ++code)
        if (code <= 9 || (code >= 14 && code <= 24) || (code >= 26 && code <= 33) || code == 41)
            properties->supportedAggregations.insert(code);
    properties->capabilities = {91922622, 196429201, 245420800, 556628422, 668273753, 710379188, 767024100, 845082322,
        862665345, 981948050, 1156474453, 1191535708, 1402415088, 1406951231, 1455028237, 1621516105, 1667510472,
        1712423702, 1903654490, 1911598980, 1920502042, 2095811703, 2142530211};
    properties->secondaryCapabilities = {767024100, 1667510472, 2095811703};
    properties->codeSet = {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 19, 20, 21, 23, 24};
    properties->datePartSet = {5, 7};
    properties->datePartSetsA[0] = {2, 5};
    properties->datePartSetsA[1] = {0, 2, 3, 4, 5, 6, 7, 8, 9};
    properties->datePartSetsA[3] = {0, 1, 2, 4, 6, 7, 8, 9};
    properties->extraSetA = {1};
    properties->datePartSetB = {0, 1, 2, 4, 6, 7, 8, 9};
    properties->extraSetB = {1};
    const Type r = Type::Real, i = Type::Int, s = Type::Str, t = Type::DateTime, d = Type::Date;
    // Seventeen pairs. Numbers and dates have no direct pair in either direction, for example none
    // from Int to Date; both have pairs with Str.
    for (const auto &[from, to] : std::initializer_list<std::pair<Type, Type>>{{r, r}, {r, i}, {r, s}, {i, r}, {i, i},
             {i, s}, {s, r}, {s, i}, {s, s}, {s, t}, {s, d}, {t, s}, {t, t}, {t, d}, {d, s}, {d, t}, {d, d}})
        properties->secondaryTypeConversions.insert(GenericODBC::TypeConversionPair(from, to));
    for (const int32_t to : {1, 10, 11, 12, -3, -2})
        properties->odbcConversions.insert({10, to});
    for (const int32_t to : {1, 9, 10, 11, 12, -3, -2})
        properties->odbcConversions.insert({11, to});
    for (const int32_t from : {103, 108, 109, 110})
        for (const int32_t to : {1, 2, 3, 4, 5, 12, 103, 108, 109, 110, -6, -5, -3, -2})
            properties->odbcConversions.insert({from, to});
    properties->odbcTypeOf = {{2, 8}, {3, -5}, {4, 12}, {5, 11}, {6, 9}};
    properties->smallSetA = {0, 1, 2, 3};
    properties->smallSetB = {0};
    properties->topStyle = GenericODBC::TS_TOP;
    return properties;
}

TString SplunkDialect::FormatSimpleCase(Expression::Type, Expression::Type, const std::vector<TString> &args) const
{
    // Guards args[0] and args.back() below, which need a non-empty vector.
    COR_CHECK(args.size() >= 2);
    // One operand, two texts per pair and one ELSE make an even count: operand, 1, 'a', 'z' is
    // four.
    if ((args.size() & 1) != 0)
        ThrowLogicException(TString(__FILE__), __LINE__, TString(u"( args.size() & 1 ) == 0"));
    TString text(u"(CASE ");
    // Starts after the operand and stops before the ELSE text: with four texts, index 1 passes as
    // 2 < 4 and index 3 stops as 4 < 4. The operand is written out again in every WHEN, and a NULL
    // operand equals no value, so it ends in ELSE.
    for (size_t index = 1; index + 1 < args.size(); index += 2)
        text += u" WHEN " + args[0] + u" = " + args[index] + u" THEN " + args[index + 1];
    return text + u" ELSE " + args.back() + u" END)";
}

TString SplunkDialect::FormatOrderBy(const TString &, const TString &expression, SortDirection direction) const
{
    return expression + (direction == SD_ASCENDING ? u" ASC" : u" DESC");
}

void SplunkDialect::DefineIndependentFunctions()
{
    // The family's definitions go in first, the Splunk rows after them.
    GenericODBCDetectedDialect::DefineIndependentFunctions();
    AddFunctionTable(SplunkFunctionTable(), true);
}
