#pragma once

#include "platform/corcore/Collation.h"
#include "platform/cordata/GenericODBCDialect.h"

#include <memory>

// The SQL of VectorWise servers before 2.0; 2.0 derives from it. Dates are ANSIDATE, booleans
// TINYINT, and a text outside printable ASCII a U&'' literal.
class VectorWiseDialect : public GenericODBCDetectedDialect
{
public:
    class VectorWiseDataValueFormatter;

    VectorWiseDialect();

    static const VectorWiseDialect *Singleton();
    // One record for both versions.
    static const GenericODBC::DialectProperties &GetProperties();
    static std::unique_ptr<GenericODBC::DialectProperties> BuildProperties();

    // The SQL base's mangling, then every character but a blank, ASCII letters and digits and
    // "_:#@()-" as "_", without trailing white space.
    TString MangleIdentifier(const TString &name) const override;
    DataValueFormatter *MakeDataValueFormatter() const override;
    // FormatBulkInsert of at most 32768 characters a statement.
    std::vector<TString> FormatInsert(const TString &table, const std::vector<SQL::ColumnDefinition> &columns,
        const std::vector<RefCntPtr<Tuple>> &tuples) const override;
    // With a target: CREATE TEMPORARY TABLE <target> AS <select> DISTRIBUTED RANDOMLY.
    std::vector<TString> FormatSelectInto(const char16_t *selectList, const std::vector<TString> &columns,
        const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
        const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const override;
    std::vector<TString> FormatExplainPlan(const TString &query) const override;
    TString FormatCreateSchema(const TString &schema) const override;
    // FLOAT4/FLOAT8, [N][VAR]CHAR(n) (255 without a length, doubled for wide storage), TINYINT and
    // ANSIDATE; the rest the base's.
    TString FormatColumnDefinition(const SQL::ColumnDefinition &column) const override;

    // Dates as ANSIDATE, timestamps as TIMESTAMP, integers through BIGINT (a text through FLOAT8).
    TString AddCorvaneTypeConversion(const TString &formula, Expression::Type from, Expression::Type to) const override;
    TString FormatIntegerPart(const TString &expression) const override;
    TString FormatFractionalPart(const TString &expression) const override;
    TString FormatIntervalLiteral(int32_t count, Expression::DatePart part) const override;

    // The collation of the server's collation name: unicode_french (any case) is French, any
    // other the binary collation.
    virtual Collation GetCollationFromName(const TString &name) const;

    // U&'…': printable ASCII as itself (a quote and a backslash doubled), every other UTF-16 unit
    // as a backslash and four hex digits. A NUL is refused (type 14).
    static TString UnicodeLiteral(const TString &text);

protected:
    void DefineIndependentFunctions() override;
};

// Booleans as 1 and 0; a text of printable ASCII through QuoteStringLiteral, any other as a U&''
// literal.
class VectorWiseDialect::VectorWiseDataValueFormatter : public GenericODBCDialect::GenericODBCDataValueFormatter
{
public:
    explicit VectorWiseDataValueFormatter(const VectorWiseDialect &dialect) : GenericODBCDataValueFormatter(dialect) { }

    void InspectBool(bool value) override;
    void InspectString(const Collation &collation, const TString &text) override;
};

// VectorWise 2.0: DATE_TRUNC for every part but the week.
class VectorWise20Dialect : public VectorWiseDialect
{
public:
    VectorWise20Dialect();

    static const VectorWise20Dialect *Singleton();

protected:
    // Only the 2.0 rows: the constructor adds them over the inherited table.
    void DefineIndependentFunctions() override;
};
