/*
 * Puts the fields a formula names under the data source they belong to. A name of one part gets
 * the home data source's name in front; with no home, or with more parts, it passes unchanged.
 * GetColumnsUsedInFormula sends the references it keeps through whichever Context it is given.
 */
#include "platform/cordata/ExpressionContext.h"

#include "platform/cordata/Column.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/FieldValidator.h"
#include "platform/cordata/NamespaceEditor.h"

namespace Expression {

// The editor is kept by reference and must outlive the context.
GlobalContext::GlobalContext(const NamespaceEditor &names, RefCntPtr<const DataSource> home)
    : m_names(names), m_home(std::move(home))
{ }

FieldName GlobalContext::ResolveField(const FieldName &field) const
{
    if (field.GetCount() != 1 || !m_home)
        return field;
    FieldName resolved = field;
    resolved.PushRoot(m_home->GetName());
    return resolved;
}

bool GlobalContext::IsContextField(const FieldName &field) const
{
    if (!m_home)
        return false;
    const RefCntPtr<Column> column = FieldValidator(m_names).Resolve(*m_home, ResolveField(field));
    return column && column->IsParameter();
}

FieldName MakeLocalName(const FieldName &field)
{
    return FieldName::ParseUnquoted(field.GetLeafValue());
}

std::vector<FieldName> GetColumnsUsedInFormula(const Context &context, const FieldName &local, const TString &formula)
{
    std::vector<FieldName> columns;
    for (const FieldName &reference : FieldValidator::ReferencedFields(formula)) {
        // The comparison is with the name as the formula gives it, before it is resolved.
        if (reference == local)
            continue;
        columns.push_back(context.ResolveField(reference));
    }
    return columns;
}

} // namespace Expression
