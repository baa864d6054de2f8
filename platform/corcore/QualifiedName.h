#pragma once

#include "platform/corsys/TString.h"

#include <functional>
#include <vector>

// A name of one or more components, such as schema and table, or data source and field.
//
// The full (quoted) form writes each component in brackets, a ']' inside doubled, joined by '.':
// "[dbo].[Order]]s]". ParseLocal and ParseGlobal read that form; a component not in brackets runs
// to the next '.' ("dbo.[Orders]"). ParseUnquoted takes the whole text as one component.
class QualifiedName
{
public:
    QualifiedName() = default;
    explicit QualifiedName(std::vector<TString> components) : m_components(std::move(components)) { }

    // One component holding the text as it is; an empty text gives a name without components.
    static QualifiedName ParseUnquoted(const TString &text);
    // A name written in the full form, local to a data source (a column, a table).
    static QualifiedName ParseLocal(const TString &text);
    // A name written in the full form whose first component may name the data source.
    static QualifiedName ParseGlobal(const TString &text);

    const std::vector<TString> &GetComponents() const { return m_components; }
    size_t GetCount() const { return m_components.size(); }
    bool IsEmpty() const { return m_components.empty(); }
    // The last component, or an empty text.
    TString GetLeafValue() const;
    // The first component, or an empty text.
    TString GetRootValue() const;
    // The full (quoted) form.
    TString GetFullValue() const;

    void PushRoot(const TString &component);
    void PushValue(const TString &component);
    // Remove and return the first (PopRoot) or the last (PopValue) component; empty text when none.
    TString PopRoot();
    TString PopValue();

    bool operator==(const QualifiedName &other) const { return m_components == other.m_components; }
    bool operator!=(const QualifiedName &other) const { return m_components != other.m_components; }
    bool operator<(const QualifiedName &other) const { return m_components < other.m_components; }

private:
    std::vector<TString> m_components;
};

// The name of a field (a column of a relation or a data source's field).
class FieldName : public QualifiedName
{
public:
    FieldName() = default;
    explicit FieldName(const QualifiedName &name) : QualifiedName(name) { }

    static FieldName ParseUnquoted(const TString &text) { return FieldName(QualifiedName::ParseUnquoted(text)); }
    static FieldName ParseLocal(const TString &text) { return FieldName(QualifiedName::ParseLocal(text)); }
    static FieldName ParseGlobal(const TString &text) { return FieldName(QualifiedName::ParseGlobal(text)); }
};

namespace std {
template<>
struct hash<QualifiedName>
{
    size_t operator()(const QualifiedName &name) const noexcept
    {
        size_t seed = 0;
        for (const TString &component : name.GetComponents())
            seed ^= hash<TString>()(component) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        return seed;
    }
};
template<>
struct hash<FieldName>
{
    size_t operator()(const FieldName &name) const noexcept { return hash<QualifiedName>()(name); }
};
} // namespace std
