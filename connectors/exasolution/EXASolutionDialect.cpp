/*
 * Defines the dialects for EXASolution before and from version 5, which differ in their property
 * record. BuildProperties fills a record, GetProperties hands out the shared one, and the public
 * constructor passes it to the protected constructor before calling InitDialect. Version 5 starts
 * from the older record and changes the row-limit style, inheriting the formatting and the
 * function rows. When SQL is written, the overrides supply the date-part keywords and the place of
 * nulls.
 */
#include "connectors/exasolution/EXASolutionDialect.h"

#include "connectors/dialects/DialectInstance.h"
#include "connectors/exasolution/EXASolutionFunctionTable.h"
#include "platform/cordatamodel/ConnectorConstants.h"

namespace EXASolutionText {

struct DatePartKeywords
{
    const char16_t *upper;
    // Inside DATE_TRUNC.
    const char16_t *lower;
};

// An entry belongs to its part by position, so the order must follow Expression::DatePart. DAY
// stands three times, for the day, the day of the year and the day of the week; where these must
// differ, the function table has formulas of its own.
constexpr DatePartKeywords kDatePartKeywords[Expression::kDatePartCount] = {{u"YEAR", u"year"},
    {u"QUARTER", u"quarter"}, {u"MONTH", u"month"}, {u"DAY", u"day"}, {u"DAY", u"day"}, {u"DAY", u"day"},
    {u"WEEK", u"week"}, {u"HOUR", u"hour"}, {u"MINUTE", u"minute"}, {u"SECOND", u"second"}};

} // namespace EXASolutionText

// InitDialect waits for this body because a virtual function called while a base class is being
// constructed resolves to the base's version, which would miss the overrides here.
EXASolutionDialect::EXASolutionDialect() : EXASolutionDialect(GetProperties())
{
    InitDialect();
}

EXASolutionDialect::EXASolutionDialect(const GenericODBC::DialectProperties &properties)
    : GenericODBCDetectedDialect(TString(EXASolutionConstants::valueClassAttr), VersionNumber(), properties)
{ }

const EXASolutionDialect *EXASolutionDialect::Singleton()
{
    // The slot is local to this function, so each dialect class has its own; a shared one would
    // hand out whichever dialect was built first.
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<EXASolutionDialect>(&slot);
}

const GenericODBC::DialectProperties &EXASolutionDialect::GetProperties()
{
    static void *slot = nullptr;
    return DialectInstance::GetProperties(&slot, &EXASolutionDialect::BuildProperties);
}

std::unique_ptr<GenericODBC::DialectProperties> EXASolutionDialect::BuildProperties()
{
    using Expression::Type;
    auto properties = std::make_unique<GenericODBC::DialectProperties>();
    properties->leadCode = 3;
    properties->leadFlag = true;
    properties->maxIdentifierLength = 127;
    properties->identifierQuote = TString(u"\"");
    properties->identifierChars =
        TString(u"_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz~@#$%^&*_-+=\\}{\"';:?/><,![]|");
    properties->flag1 = true;
    properties->flag4 = false;
    properties->supportedAggregations = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
        24, 26, 27, 28, 29, 30, 31, 32, 33, 41, 42, 43, 44};
    // 1191535708 is not among them.
    properties->capabilities = {1406951231, 1079811207, 1887349449, 518872006, 1044427931, 1402415088, 981948050,
        28241181, 1527459550, 819410668, 556628422, 91922622, 710379188, 1455028237, 1903654490, 1156474453, 245420800,
        1712423702, 1667510472, 1920502042, 845082322, 1430333930, 2142530211, 1621516105, 1911598980, 196429201,
        668273753, 495250335, 862665345, 1117358723, 2095811703, 767024100};
    properties->secondaryCapabilities = {245420800, 1712423702, 1667510472, 196429201, 2095811703, 1818300289};
    // 15 is not among them.
    properties->codeSet = {0, 1, 2, 3, 4, 7, 8, 10, 11, 13, 14, 16, 18, 22, 23};
    properties->datePartSet = {1, 6, 7, 8, 9};
    properties->odbcTypeOf = {{static_cast<uint8_t>(Type::Real), 8}, {static_cast<uint8_t>(Type::Int), -5},
        {static_cast<uint8_t>(Type::Str), 12}, {static_cast<uint8_t>(Type::DateTime), 11},
        {static_cast<uint8_t>(Type::Date), 9}};
    properties->smallSetA = {0, 1, 2, 3};
    properties->smallSetB = {0, 1, 2, 3, 4};
    properties->topStyle = GenericODBC::TS_FETCH_FIRST;
    return properties;
}

TString EXASolutionDialect::FormatDatepart(Expression::DateFunction function, Expression::DatePart part) const
{
    const EXASolutionText::DatePartKeywords &keywords =
        Expression::DatePartEntry(EXASolutionText::kDatePartKeywords, part);
    switch (function) {
    case Expression::DATENAME:
    case Expression::DATEPART:
    case Expression::DATEADD:
    case Expression::DATEDIFF:
        return TString(keywords.upper);
    case Expression::DATETRUNC:
        return TString(keywords.lower);
    }
    // Reached only when the function matches none of the five cases.
    ThrowLogicException(TString(__FILE__), __LINE__, TString(u"0"));
}

TString EXASolutionDialect::FormatOrderBy(
    const TString &alias, const TString &expression, SortDirection direction) const
{
    // The two endings mirror each other: nulls count as lowest in both directions, so reversing a
    // sort reverses the whole result. Spelling them out keeps the order independent of the
    // server's default.
    TString ordering = GenericODBCDetectedDialect::FormatOrderBy(alias, expression, direction);
    switch (direction) {
    case SD_ASCENDING:
        return ordering + u" NULLS FIRST";
    case SD_DESCENDING:
        return ordering + u" NULLS LAST";
    }
    return ordering;
}

void EXASolutionDialect::DefineIndependentFunctions()
{
    GenericODBCDetectedDialect::DefineIndependentFunctions();
    // EXASolution5Dialect inherits this override, so both dialects register the same rows after
    // the base's own.
    AddFunctionTable(EXASolutionFunctionTable(), true);
}

// Goes through the protected constructor, not the default one, which would use the older record
// and run InitDialect before this class is in place.
EXASolution5Dialect::EXASolution5Dialect() : EXASolutionDialect(GetProperties())
{
    InitDialect();
}

const EXASolution5Dialect *EXASolution5Dialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<EXASolution5Dialect>(&slot);
}

const GenericODBC::DialectProperties &EXASolution5Dialect::GetProperties()
{
    static void *slot = nullptr;
    return DialectInstance::GetProperties(&slot, &EXASolution5Dialect::BuildProperties);
}

std::unique_ptr<GenericODBC::DialectProperties> EXASolution5Dialect::BuildProperties()
{
    // A copy, so that the new row-limit style does not reach the record the older dialect uses.
    auto properties = std::make_unique<GenericODBC::DialectProperties>(EXASolutionDialect::GetProperties());
    properties->topStyle = GenericODBC::TS_LIMIT;
    return properties;
}
