#pragma once

#include "platform/corcore/Collation.h"
#include "platform/cordata/BaseDialect.h"

// The SQL of the Vertica connector: one instance for every server version. The connection also
// asks it for the collation of the server's session locale.
class VerticaDialect : public SQLDialect
{
public:
    class VerticaDataValueFormatter;

    VerticaDialect();
    ~VerticaDialect() override;
    static const VerticaDialect *Singleton();

    // TO_CHAR patterns for DATENAME, keywords for the other date functions (a quarter is added as
    // months, which its formula multiplies by 3).
    TString FormatDatepart(Expression::DateFunction function, Expression::DatePart part) const override;
    // A plain literal, or an E'' literal when the text holds a backslash or a control character,
    // which it writes as an escape.
    TString QuoteStringLiteral(const TString &text) const override;
    // Lower case, non-ASCII characters as their hexadecimal codes, within 63 characters.
    TString MangleIdentifier(const TString &name) const override;
    TString FormatTrueFalse(bool value) const override;
    DataValueFormatter *MakeDataValueFormatter() const override;
    TString FormatIsNotNull(const TString &expression) const override;
    std::vector<TString> FormatDropTable(const TString &table) const override;
    // The server's null-safe equality <=>.
    TString FormatIsDistinct(const TString &left, const TString &right, DataType type, bool notDistinct) const override;
    // A local temporary table that keeps its rows over a commit; any amount is a row count (LIMIT).
    std::vector<TString> FormatSelectInto(const char16_t *selectList, const std::vector<TString> &columns,
        const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
        const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const override;
    std::vector<TString> FormatExplainPlan(const TString &query) const override;
    // Unsegmented on all nodes; a temporary table keeps its rows over a commit.
    std::vector<TString> FormatCreateTable(const QualifiedName &table, bool temporary, bool global,
        const std::vector<SQL::ColumnDefinition> &columns) const override;
    // Integers as BIGINT, reals as DOUBLE PRECISION and strings as VARCHAR whatever their storage.
    TString FormatColumnDefinition(const SQL::ColumnDefinition &column) const override;
    // CLOSE_SESSION of the session's identifier as a literal; none for an empty identifier.
    TString FormatKillSession(const TString &session) const override;

    // The collation of the server's "DefaultSessionLocale": binary for "@collation=binary", else
    // that of the locale before the '@', English (United States) for one the platform does not know.
    virtual Collation GetCollationForLocale(const TString &locale) const;
};

// Booleans as TRUE and FALSE, dates and date-times as typed literals, and text beyond printable
// ASCII as a Unicode-escape literal (U&'') with each such code unit as its hexadecimal code.
class VerticaDialect::VerticaDataValueFormatter : public BaseDialect::DataValueFormatter
{
public:
    explicit VerticaDataValueFormatter(const VerticaDialect &dialect) : DataValueFormatter(dialect) { }

    void InspectBool(bool value) override;
    void InspectDate(const DateTime &value) override;
    void InspectDatetime(const DateTime &value) override;
    void InspectString(const Collation &collation, const TString &text) override;
};
