/*
 * Holds the parts of a field that take more than a getter: construction, the fallbacks for caption
 * and collation, copying under a new name, and comparison.
 */
#include "platform/cordata/Column.h"

Column::Column(FieldName name, DataType dataType, ColumnClass columnClass)
    : m_name(std::move(name)), m_dataType(dataType), m_class(columnClass), m_value(DataValue::MakeNull(dataType))
{ }

TString Column::GetCaption() const
{
    // Presence decides, not content: a user caption set to empty text still hides the server
    // caption.
    if (m_userCaption)
        return *m_userCaption;
    if (m_serverCaption)
        return *m_serverCaption;
    return m_name.GetLeafValue();
}

Collation Column::GetCollation(bool resolve) const
{
    if (m_collation || !resolve)
        return m_collation.value_or(Collation());
    return GetUnknownCollation();
}

RefCntPtr<Column> Column::CloneAs(const FieldName &name) const
{
    RefCntPtr<Column> copy(new Column(*this));
    copy->m_name = name;
    return copy;
}

bool Column::IsSameAs(const Column &other) const
{
    // Captions and collation compare as optionals, so an unset caption differs from an empty one.
    // A new member needs a term here, while CloneAs copies it unasked.
    return m_name == other.m_name && m_dataType == other.m_dataType && m_class == other.m_class &&
        m_userCaption == other.m_userCaption && m_serverCaption == other.m_serverCaption && m_role == other.m_role &&
        m_hidden == other.m_hidden && m_collation == other.m_collation && m_formula == other.m_formula &&
        m_tableCalc == other.m_tableCalc && m_value == other.m_value;
}
