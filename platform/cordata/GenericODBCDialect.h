#pragma once

#include "platform/corcore/Observable.h"
#include "platform/cordata/BaseDialect.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <set>
#include <utility>

namespace GenericODBC {

// How an ODBC-family dialect writes a row limit: none at all (a limit cannot be written), "SELECT
// TOP n", "LIMIT n" after the query, "FETCH FIRST n ROWS ONLY" after the query, or "SELECT FIRST n".
enum TopStyle : int32_t { TS_NONE = 0, TS_TOP = 1, TS_LIMIT = 2, TS_FETCH_FIRST = 3, TS_SELECT_FIRST = 4 };

// What an ODBC-family dialect is made of: the fields its builder sets (every one of them empty, 0
// or false as constructed), then what a generic driver reports of its server (SQLGetInfo). The
// members in their order (the number is the one the dialect tables refer to):
//
//   1 leadCode              unsigned 32-bit     16-19 datePartSetsA      four sets of 8-bit date parts
//   2 leadFlag              bool                20 extraSetA             set of unsigned 32-bit codes
//   3 maxIdentifierLength   unsigned 16-bit     21 datePartSetB          set of 8-bit date parts
//   4 identifierQuote       text                22 extraSetB             set of unsigned 32-bit codes
//   5 spareText             text                23 datePartSetC          set of 8-bit date parts
//   6 identifierChars       text                24 typeConversions       set of (from, to) type pairs
//   7-10 flag1 to flag4     bool                25 secondaryTypeConversions  the same
//   11 supportedAggregations  set of AggType codes   26 odbcConversions  set of (from, to) ODBC types
//   12 capabilities         set of unsigned 32-bit ids   27 odbcTypeOf   expression type to ODBC type
//   13 secondaryCapabilities  the same          28 smallSetA             set of codes 0 to 3
//   14 codeSet              set of codes 0 to 24    29 smallSetB         set of codes 0 to 4
//   15 datePartSet          set of date parts   30 topStyle              signed 32-bit (TopStyle)
//
// The same members by their other names, by number: 1 styleCode, 2 optionByte, 3 bitMask,
// 5 auxiliaryText, 11-15 intSet1 to intSet5, 16-19 byteSet1 to byteSet4, 20 unsignedSet1,
// 21 byteSet5, 22 unsignedSet2, 23 byteSet6, 24-25 bytePairSet1 and 2, 26 intPairSet,
// 27 byteToIntMap, 28-29 intSet6 and intSet7, 30 trailingCode.
//
// A type pair is one 16-bit value, the first type in the low byte (TypeConversionPair).
struct DialectProperties
{
    uint32_t leadCode = 0;
    bool leadFlag = false;
    // The longest identifier the server takes (65535: no limit; 0: not known).
    uint16_t maxIdentifierLength = 0;
    // SQL_IDENTIFIER_QUOTE_CHAR; a blank or empty text means the server quotes no names.
    TString identifierQuote;
    TString spareText;
    // The characters of an unquoted identifier.
    TString identifierChars;
    bool flag1 = false;
    bool flag2 = false;
    bool flag3 = false;
    bool flag4 = false;
    std::set<int32_t> supportedAggregations;
    std::set<uint32_t> capabilities;
    std::set<uint32_t> secondaryCapabilities;
    std::set<int32_t> codeSet;
    std::set<int32_t> datePartSet;
    std::array<std::set<uint8_t>, 4> datePartSetsA;
    std::set<uint32_t> extraSetA;
    std::set<uint8_t> datePartSetB;
    std::set<uint32_t> extraSetB;
    std::set<uint8_t> datePartSetC;
    std::set<uint16_t> typeConversions;
    std::set<uint16_t> secondaryTypeConversions;
    std::set<std::pair<int32_t, int32_t>> odbcConversions;
    std::map<uint8_t, int32_t> odbcTypeOf;
    std::set<int32_t> smallSetA;
    std::set<int32_t> smallSetB;
    int32_t topStyle = 0;

    // What a generic driver reported.
    TString dbmsName;
    TString dbmsVersion;
    TString driverName;
    TString driverVersion;
    bool supportsSchemas = true;
    bool supportsCatalogs = false;
    // The functions the driver says the server evaluates.
    std::set<TString> functions;
    // Where the server sorts NULLs (SQL_NULL_COLLATION: 0 high, 1 low, 2 at the start, 4 at the end);
    // -1 when the driver does not say.
    int32_t nullCollation = -1;
    // The server takes NULLS FIRST and NULLS LAST after an ORDER BY key.
    bool takesNullsOrdering = false;
    // The server reads a backslash in a string literal as an escape (MariaDB's and MySQL's default
    // mode): a literal holding one cannot be written safely.
    bool backslashEscapes = false;

    bool operator==(const DialectProperties &other) const;
    bool operator!=(const DialectProperties &other) const { return !(*this == other); }
};

constexpr uint16_t TypeConversionPair(Expression::Type from, Expression::Type to)
{
    return static_cast<uint16_t>(static_cast<uint16_t>(from) | (static_cast<uint16_t>(to) << 8));
}

// The pairs of a record's conversions, given as (from, to) type codes.
inline std::set<uint16_t> TypeConversionPairs(std::initializer_list<std::pair<int, int>> pairs)
{
    std::set<uint16_t> set;
    for (const auto &[from, to] : pairs)
        set.insert(TypeConversionPair(static_cast<Expression::Type>(from), static_cast<Expression::Type>(to)));
    return set;
}

} // namespace GenericODBC

// What an ODBC-family dialect cannot write, as its record says.
struct GenericODBCLimitations
{
    uint16_t maxIdentifierLength = 0;
    bool quotesIdentifiers = false;
    bool supportsSchemas = false;
    bool supportsCatalogs = false;
    GenericODBC::TopStyle topStyle = GenericODBC::TS_NONE;
};

// The dialect of servers reached through ODBC: its writing follows a DialectProperties record,
// which GenericODBCDetectedDialect keeps. The record's identifier quote quotes names.
class GenericODBCDialect : public SQLDialect
{
public:
    class GenericODBCDataValueFormatter;

    GenericODBCDialect(const GenericODBCDialect &other);

    // The row limit, written the style's way: a percentage only as TOP n PERCENT, never a sample
    // (DataSourceException, type 14, as for any limit under TS_NONE).
    TString FormatSelect(const char16_t *selectList, const char16_t *from, const char16_t *where,
        const char16_t *groupBy, const char16_t *having, const char16_t *orderBy, double top,
        SortUnits units) const override;
    std::vector<TString> FormatSelectInto(const char16_t *selectList, const std::vector<TString> &columns,
        const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
        const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const override;
    DataValueFormatter *MakeDataValueFormatter() const override;
    // The base's literal; a text with a backslash is refused (DataSourceException, type 14) where
    // the record says the server reads it as an escape.
    TString QuoteStringLiteral(const TString &text) const override;
    // The base's order, with NULLS FIRST ascending and NULLS LAST descending where the record says
    // the server takes them.
    TString FormatOrderBy(const TString &alias, const TString &expression, SortDirection direction) const override;
    // With NULLS FIRST and LAST written, or where the server sorts NULLs low.
    bool OrderByPutsNullsFirst() const override;

    // A style outside 0 to 4 is a logic exception.
    virtual void SetTopStyle(GenericODBC::TopStyle style);
    virtual const GenericODBC::DialectProperties &GetDialectProperties() const = 0;
    virtual GenericODBCLimitations GetDialectLimitations() const;
    // The row that checks a call: the one ResolveDependentFunction finds.
    virtual Expression::FunctionRef ResolveCheckFunction(
        const Expression::FunctionReference &reference, bool allowPromotion) const;

protected:
    GenericODBCDialect(TString connectionClass, VersionNumber version, const TString &identifierQuote);

    // Declares the record's aggregations and runs the most derived DefineIndependentFunctions;
    // it adds rows (a row of an earlier signature takes its place) and never empties the table,
    // so it may run again once a derived class's operations are in place.
    virtual void InitDialect();
    // The base's rows: a small set of SQL-92 functions.
    virtual void DefineIndependentFunctions();

public:
    // Whether the record lists the conversion (typeConversions), or the types are the same.
    virtual bool HasCorvaneTypeConversion(Expression::Type from, Expression::Type to) const;
    // The expression converted: the same type unchanged; a type with an ODBC type (odbcTypeOf)
    // through AddODBCTypeConversion; else the SQL-92 CAST. HasCorvaneTypeConversion tells
    // whether the server takes it.
    virtual TString AddCorvaneTypeConversion(const TString &formula, Expression::Type from, Expression::Type to) const;
    // CAST(%1 AS <type>), the string type of the given length.
    virtual TString AddSQL92TypeConversion(const TString &formula, Expression::Type to, uint32_t length) const;
    virtual TString AddSQL92TypeConversion(const TString &formula, Expression::Type to) const;
    // {fn CONVERT(%1, SQL_<type>)} of the ODBC type code; a code the base does not name is a logic
    // exception.
    virtual TString AddODBCTypeConversion(const TString &formula, int32_t odbcType) const;
    // The integer part (toward zero) and the rest of a number.
    virtual TString FormatIntegerPart(const TString &expression) const;
    virtual TString FormatFractionalPart(const TString &expression) const;
    // INTERVAL '<count>' <part>; the quarter and the week as months and days.
    virtual TString FormatIntervalLiteral(int32_t count, Expression::DatePart part) const;
    // A NULL of the expression type: CAST(NULL AS <type>), plain NULL for a type without a name.
    virtual TString FormatNULLExpression(Expression::Type type) const;
    // INTERVAL '<count> <unit>' in the units of FormatIntervalLiteral, counted in 64 bits.
    static TString FormatUnitInIntervalLiteral(int32_t count, Expression::DatePart part);

private:
    TString ApplyTop(TString statement, double top, SortUnits units) const;

    GenericODBC::TopStyle m_topStyle = GenericODBC::TS_NONE;
    bool m_topStyleSet = false;
};

// ODBC escapes of dates and timestamps ({d '...'}, {ts '...'}).
class GenericODBCDialect::GenericODBCDataValueFormatter : public BaseDialect::DataValueFormatter
{
public:
    explicit GenericODBCDataValueFormatter(const GenericODBCDialect &dialect) : DataValueFormatter(dialect) { }

    void InspectDate(const DateTime &value) override;
    void InspectDatetime(const DateTime &value) override;
};

// The ODBC-family dialect made of a record: a connector's dialect (its class builds the record once
// and passes it here, then calls InitDialect), or a generic driver's server, made of what the
// driver reported. It keeps its own copy of the record, so a derived class may change that copy
// without touching the shared one.
class GenericODBCDetectedDialect : public GenericODBCDialect, public Observable
{
public:
    // A dialect of the driver's report: its reported functions by name and the base's rows they
    // allow (DefineReportedRows), the text as written with the dialect's definition.
    GenericODBCDetectedDialect(
        TString connectionClass, VersionNumber version, TString text, GenericODBC::DialectProperties properties);
    GenericODBCDetectedDialect(const GenericODBCDetectedDialect &other);
    ~GenericODBCDetectedDialect() override;

    const TString &GetText() const { return m_text; }
    const GenericODBC::DialectProperties &GetDialectProperties() const override { return m_properties; }
    // The NULL that closes a table row's CASE of a result type: FormatNULLExpression of the type
    // when the dialect writes typed NULLs there, else a plain NULL.
    TString FormatNullText(Expression::Type type) const;

protected:
    // A connector's dialect: no text; InitDialect fills the table.
    GenericODBCDetectedDialect(
        TString connectionClass, VersionNumber version, const GenericODBC::DialectProperties &properties);

    // The dialect's own copy, for a constructor that changes it.
    GenericODBC::DialectProperties &GetDialectPropertiesMutable() { return m_properties; }
    // Whether the rows added from here on close their CASE with a typed NULL (FormatNullText); a
    // dialect is built with plain NULLs there.
    void SetWritesTypedNullText(bool typed) { m_typedNullText = typed; }

private:
    // The base's rows the driver's report allows, and the record's aggregations.
    void DefineReportedRows();

    TString m_text;
    GenericODBC::DialectProperties m_properties;
    bool m_typedNullText = false;
};
