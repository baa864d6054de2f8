#pragma once

#include "platform/cordata/GenericODBCDialect.h"
#include "platform/cordatamodel/DatabaseVariables.h"

#include <memory>

// The SQL of SAP HANA servers: names between double quotes, literals with the quote doubled,
// conditions as NULL tests, TO_DATE and TO_TIMESTAMP literals, SELECT INTO as a local temporary
// column table, and the input parameters of analytic views as PLACEHOLDER clauses between a
// table and its alias. The SAP HANA connection takes HanaAnalyticDialect for an analytic view and
// this class otherwise.
//
// Texts from outside (a user to impersonate, a placeholder's name and values) reach a statement
// only through the dialect's literals; a session id only as an unsigned decimal number.
class HanaDialect : public GenericODBCDetectedDialect
{
public:
    class HanaDataValueFormatter;

    HanaDialect();

    static const HanaDialect *Singleton();
    // The record of the plain dialect, built once.
    static const GenericODBC::DialectProperties &GetProperties();
    static std::unique_ptr<GenericODBC::DialectProperties> BuildProperties();

    // The text between single quotes, a quote inside doubled; a NUL is refused (type 14).
    TString QuoteStringLiteral(const TString &text) const override;
    // "(NULL IS NULL)" and "(NULL IS NOT NULL)".
    TString FormatTrueFalse(bool value) const override;
    DataValueFormatter *MakeDataValueFormatter() const override;
    // The statements between the semicolons, trimmed, in order; a blank one is left out (the
    // server refuses an empty statement). A semicolon inside a literal splits too: initial SQL is
    // the user's own statements, run as written.
    std::vector<TString> FormatInitialSQL(const TString &text) const override;
    // Without a target, the select with FROM DUMMY when there is no FROM. With a target, a local
    // temporary column table made of the select: for top 0 of its select list, FROM and GROUP BY
    // only, WITH NO DATA; otherwise of the whole select with its limit, WITH DATA.
    std::vector<TString> FormatSelectInto(const char16_t *selectList, const std::vector<TString> &columns,
        const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
        const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const override;
    // "EXPLAIN " and the query.
    std::vector<TString> FormatExplainPlan(const TString &query) const override;
    // REAL and DOUBLE reals (the type right after the name), strings always narrow.
    TString FormatColumnDefinition(const SQL::ColumnDefinition &column) const override;
    // ALTER SYSTEM ALTER SESSION <id> SET 'IMPERSONATE-AS' = '<user>'. The id must be an unsigned
    // decimal number of at most 64 bits: anything else is refused (type 14) and nothing is written.
    TString FormatExecuteAsUser(const TString &user, const TString &session) const override;

    TString AddCorvaneTypeConversion(const TString &formula, Expression::Type from, Expression::Type to) const override;
    // CAST(%1 AS INTEGER).
    TString FormatIntegerPart(const TString &expression) const override;
    TString FormatFractionalPart(const TString &expression) const override;

    // The three texts with one blank between each, also where one is empty: the table, the
    // input-parameter clause and the alias of a FROM clause.
    virtual TString JoinFromClause(const TString &table, const TString &inputParameters, const TString &alias) const;
    // JoinFromClause of the three; a null text is an empty one.
    virtual TString FormatFromClauseWithInputParameters(
        const char16_t *table, const char16_t *inputParameters, const char16_t *alias) const;
    // CREATE [LOCAL|GLOBAL] [TEMPORARY] COLUMN TABLE <table> AS (<query>) WITH [NO] DATA, the table
    // as given; the column list is not used.
    virtual std::vector<TString> FormatCreateTableAs(const char16_t *table, const std::vector<TString> &columns,
        const char16_t *query, bool withData, bool temporary, bool global) const;
    // The name the variables' relation names are compared with: the alias as given, unless the
    // data server knows the relation under another name.
    virtual TString GetVariableRelationName(const TString &alias, const TString &table,
        RefCntPtr<const Database_VariablesCollection_DataModel> variables) const;

    // "( <clause>, <clause> )" of the variables bound to the relation of the alias (quoted, as the
    // FROM clause writes it) and the table, in the collection's order; empty when none is. A null
    // collection is a logic exception.
    TString FormatFromClauseWithVariables(const TString &alias, const TString &table,
        RefCntPtr<const Database_VariablesCollection_DataModel> variables) const;
    // 'PLACEHOLDER' = ('<placeholder name>', <values>) of one variable; empty when it has no
    // placeholder name or no value that is not NULL. A null variable is a logic exception.
    TString FormatDBVarPlaceholder(RefCntPtr<const Database_Variable_DataModel> variable) const;

    // Each value that is not NULL as an item of the placeholder's value list: a string, date or
    // date-time as a literal, any other value as its literal. Values of another type than the
    // variable's, or several for a single-valued one, are logged and written all the same.
    std::vector<TString> FormatDBVarPlaceholderValues(
        const TString &name, bool multiple, DataType type, const DBVariableValues &values) const;
    // The clause of the items, empty for none. A multi-valued variable (and a single-valued one of
    // a type other than string, date and date-time) has its items joined as one literal, each
    // quote in them doubled once more; a single-valued string, date or date-time stands as it is.
    TString FormatPlaceholderClause(
        const TString &placeholderName, bool multiple, DataType type, const std::vector<TString> &items) const;
    static TString FormatInputParameterList(const std::vector<TString> &clauses);
    // Logs the inconsistencies found (a warning); nothing when there are none. The type names come
    // from DataValueFormatter::sDataTypeEncodings: a type it lacks raises LookupEnumName's error.
    static void LogDBVarPlaceholderInconsistency(
        const TString &name, bool multiple, DataType type, size_t count, const TString &mismatch);

protected:
    // The dialect of the record with HANA's operations, its table not yet filled: the deriving
    // class calls InitDialect.
    explicit HanaDialect(const GenericODBC::DialectProperties &properties);

    void DefineIndependentFunctions() override;
};

// HANA's analytic views: the same statements and literals over a record cut down to what an
// analytic view answers, and an integer SUM without the cast to BIGINT.
class HanaAnalyticDialect : public HanaDialect
{
public:
    HanaAnalyticDialect();

    static const HanaAnalyticDialect *Singleton();
    static const GenericODBC::DialectProperties &GetProperties();
    static std::unique_ptr<GenericODBC::DialectProperties> BuildProperties();

protected:
    void DefineIndependentFunctions() override;
};

// Booleans as 1 and 0, dates as TO_DATE('yyyy-mm-dd'), date-times as TO_TIMESTAMP('yyyy-mm-dd
// hh:mm:ss') (to the second).
class HanaDialect::HanaDataValueFormatter : public GenericODBCDialect::GenericODBCDataValueFormatter
{
public:
    explicit HanaDataValueFormatter(const HanaDialect &dialect) : GenericODBCDataValueFormatter(dialect) { }

    void InspectBool(bool value) override;
    void InspectDate(const DateTime &value) override;
    void InspectDatetime(const DateTime &value) override;
};
