/*
 * Classifies function names by looking them up, ignoring case, in three fixed tables, and builds
 * the set of functions a query may call. The predicates and All read the same tables, so a name
 * added to one is both recognised and offered. The scalar names come from EngineScalars, and All
 * appends them last.
 */
#include "platform/cordata/EngineFunctions.h"

#include "platform/cordata/EngineScalars.h"

#include <algorithm>
#include <iterator>

namespace {

const char16_t *const kComparisons[] = {u"=", u"<>", u"<", u"<=", u">", u">="};
const char16_t *const kLogic[] = {u"AND", u"OR", u"NOT", u"ISNULL"};
const char16_t *const kAggregations[] = {u"SUM", u"COUNT", u"MIN", u"MAX", u"AVG"};

template<size_t count>
bool IsEngineName(const TString &name, const char16_t *const (&names)[count])
{
    return std::any_of(
        std::begin(names), std::end(names), [&name](const char16_t *known) { return name.EqualsNoCase(known); });
}

} // namespace

namespace EngineFunctions {

bool IsComparison(const TString &name)
{
    return IsEngineName(name, kComparisons);
}

bool IsLogic(const TString &name)
{
    return IsEngineName(name, kLogic);
}

bool IsAggregation(const TString &name)
{
    return IsEngineName(name, kAggregations);
}

// Scalar functions are not covered: "sum" gives true, but "YEAR" gives false although All lists
// it.
bool IsEngineFunction(const TString &name)
{
    return IsComparison(name) || IsLogic(name) || IsAggregation(name);
}

Expression::FunctionSet All()
{
    Expression::FunctionSet functions;
    auto add = [&functions](const char16_t *name) {
        auto function = std::make_shared<Expression::Function>();
        function->name = TString(name);
        functions.AddFunction(std::move(function));
    };
    for (const char16_t *name : kComparisons)
        add(name);
    for (const char16_t *name : kLogic)
        add(name);
    for (const char16_t *name : kAggregations)
        add(name);
    for (const char16_t *name : EngineScalars::Names())
        add(name);
    return functions;
}

MetadataRecord OutputColumn(const FieldName &name, DataType type)
{
    // Only the leaf of the name becomes the record's name; the full name is kept as its local
    // name.
    MetadataRecord column(MetadataRecordClass::Column, name.GetLeafValue(), OLEDBType::DBTYPE_EMPTY, type);
    column.SetLocalName(name);
    return column;
}

} // namespace EngineFunctions
