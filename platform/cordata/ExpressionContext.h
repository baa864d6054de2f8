#pragma once

#include "platform/corcore/QualifiedName.h"
#include "platform/corsys/RefCntObject.h"

#include <vector>

class DataSource;
class NamespaceEditor;

namespace Expression {

// How the fields an expression names are read in the place it is evaluated.
class Context
{
public:
    virtual ~Context() = default;

    // The context's form of an input field (the name its evaluation reads it under).
    virtual FieldName ResolveField(const FieldName &field) const = 0;
    // Whether the field's value comes from the context rather than from the rows read (a
    // parameter of the workbook).
    virtual bool IsContextField(const FieldName &field) const = 0;
};

// The context of a data source in a namespace: a field of one part is the data source's own
// ("[tempds].[x]"), one of two parts names its data source; a context field is a parameter, a
// field of a parameters data source of the namespace.
class GlobalContext : public Context
{
public:
    GlobalContext(const NamespaceEditor &names, RefCntPtr<const DataSource> home);

    FieldName ResolveField(const FieldName &field) const override;
    bool IsContextField(const FieldName &field) const override;

private:
    const NamespaceEditor &m_names;
    RefCntPtr<const DataSource> m_home;
};

// The name of a field within its data source: its last component.
FieldName MakeLocalName(const FieldName &field);

// The fields the formula of the calculation named local reads, each as the context resolves it;
// the calculation itself is left out.
std::vector<FieldName> GetColumnsUsedInFormula(const Context &context, const FieldName &local, const TString &formula);

} // namespace Expression
