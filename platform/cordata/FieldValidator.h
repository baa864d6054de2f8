#pragma once

#include "platform/corcore/QualifiedName.h"
#include "platform/corsys/RefCntObject.h"

#include <functional>
#include <set>
#include <vector>

class Column;
class DataSource;
class NamespaceEditor;

// Checks field names and calculations against a namespace of data sources. A formula names fields
// in brackets: "[amount]" is a field of the calculation's own data source, "[Parameters].[rate]" a
// field of another data source of the namespace; text in quotes and after "//" is not read.
class FieldValidator
{
public:
    explicit FieldValidator(const NamespaceEditor &names) : m_names(names) { }

    // "[data source].[field]": the namespace has the data source and it has the field.
    bool IsValidUniqueName(const FieldName &uniqueName) const;
    // The field a name of a formula of the home data source refers to; null when none.
    RefCntPtr<Column> Resolve(const DataSource &home, const FieldName &reference) const;
    // Every field the formula names resolves; otherwise false, with the first that does not in
    // unknown (when given).
    bool IsValidFormula(const DataSource &home, const TString &formula, FieldName *unknown = nullptr) const;

    // Whether the column's calculation, or a calculation it reaches through the fields it names,
    // calls a function whose upper-case name is in the set. A field reached twice is read once,
    // so calculations that name each other end.
    bool CallsAnyFunction(const DataSource &home, const Column &column, const std::set<TString> &functions) const;
    bool FormulaCallsAnyFunction(
        const DataSource &home, const TString &formula, const std::set<TString> &functions) const;
    // The data source of the namespace that holds this very column; null when none does.
    RefCntPtr<DataSource> FindHome(const Column &column) const;

    // The field names of a formula in their order, and the names it calls as functions (upper case).
    static std::vector<FieldName> ReferencedFields(const TString &formula);
    static std::vector<TString> CalledFunctions(const TString &formula);
    // Whether the formula holds a level-of-detail expression ("{FIXED [a] : SUM([b])}", INCLUDE,
    // EXCLUDE); braces in quotes or comments do not count.
    static bool HasLevelOfDetail(const TString &formula);

private:
    bool Reaches(const DataSource &home, const TString &formula, const std::set<TString> &functions,
        std::set<const Column *> &visited) const;

    const NamespaceEditor &m_names;
};
