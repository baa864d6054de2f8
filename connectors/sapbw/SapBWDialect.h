#pragma once

#include "platform/cordata/AnalysisServicesDialect.h"
#include "platform/cordata/FunctionRow.h"

// The MDX of SAP BW cubes: string tests that ignore case, no NOW, TODAY, YEAR, MONTH or DAY, EXCEPT
// kept to the members' level, levels by their names, hierarchies and searches through a member
// property, empty values also as NULL, and IIF for numbers only.
class SapBWDialect : public AnalysisServices8Dialect
{
public:
    class SapBWDataValueFormatter;

    static const SapBWDialect *Singleton();

    // "IIF(%1,%2,%3)" for reals and integers; empty for every other type.
    TString GetIfThenElseFormula(Expression::Type type) const override;
    DataValueFormatter *MakeDataValueFormatter() const override;
    using AnalysisServices8Dialect::FormatDescendants;
    // The level by its quoted name (FormatLevelName), through the MDX base's overload for two texts:
    // the flag's keyword is always written.
    TString FormatDescendants(const TString &member, const Level &level, DescendantsEnum flag) const override;
    // Both sets indented; "Descendants(Except(...), 0, SELF)" unless a set holds "CROSSJOIN", then
    // the plain "Except(...)", the sets on lines of their own.
    TString FormatExcept(const TString &first, const TString &second) const override;
    // "<unique name>.CurrentMember.[<caption property>]"; the flag is not used.
    TString FormatHierarchyReference(const Hierarchy &hierarchy, bool uniqueName) const override;
    // An expression holding "[]" is refused (DataSourceException, type 14, nothing written); any other
    // goes to the MDX base.
    TString FormatMemberDefinition(const TString &name, const TString &expression, const TString &solveOrder,
        bool quoteExpression, bool asSet, bool withKeyword) const override;
    // "(IsEmpty(<e>) OR (<e> IS NULL))".
    TString FormatNullExpr(const TString &expression) const override;
    // The upper-cased property (the caption's with the flag, the name's without) compared with the
    // upper-cased text, which is written between double quotes with one inside doubled (a NUL is
    // refused, type 14). Another search type gives "Unknown search type: <n>", not a refusal.
    TString FormatMemberSearchPredicate(
        const TString &member, const TString &search, MDXMemberSearchType type, bool caption) const override;

protected:
    SapBWDialect();
};

// Writes every literal as the Analysis Services base does.
class SapBWDialect::SapBWDataValueFormatter : public AnalysisServicesDialect::MSASDataValueFormatter
{
public:
    using AnalysisServicesDialect::MSASDataValueFormatter::MSASDataValueFormatter;
    ~SapBWDataValueFormatter() override = default;
};

// SAP BW releases before 7.0 patch 27, and servers that fail the solve-order test: EXCEPT as the
// MDX base writes it, and no solve orders.
class SapBWDialectPatch_700_0026 : public SapBWDialect
{
public:
    static const SapBWDialectPatch_700_0026 *Singleton();

    TString FormatExcept(const TString &first, const TString &second) const override;
    using SapBWDialect::FormatSolveOrder;
    // Empty, whatever the arguments.
    TString FormatSolveOrder(const TString &order, bool leadingComma) const override;

private:
    SapBWDialectPatch_700_0026() = default;
};

// The six string tests SAP BW adds, every flag true. The FILTER_ rows give the INSTR position itself.
const FunctionTable::Table &SapBWFunctionTable();
