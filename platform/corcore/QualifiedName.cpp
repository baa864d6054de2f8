/*
 * Splits a written name into components and writes it back in the quoted form. The two quoted
 * parsers share one scanner, which accepts every input, while the unquoted one does no scanning.
 * The push and pop methods then work on either end of the component list.
 */
#include "platform/corcore/QualifiedName.h"

namespace {

// Reads the full form: bracketed components with "]]" for ']', or bare text up to the next '.'.
// An unclosed bracket takes the rest of the text, so no input is refused or lost.
std::vector<TString> ParseQuoted(const TString &text)
{
    std::vector<TString> components;
    // Without this an empty text would give one empty component, because the loop adds a component
    // before it checks for the end.
    if (text.empty())
        return components;
    size_t position = 0;
    while (true) {
        TString component;
        if (position < text.size() && text[position] == u'[') {
            ++position;
            while (position < text.size()) {
                const char16_t ch = text[position];
                if (ch == u']') {
                    // A doubled bracket stands for one and does not close the component:
                    // "[Order]]s]" gives Order]s.
                    if (position + 1 < text.size() && text[position + 1] == u']') {
                        component.push_back(u']');
                        position += 2;
                        continue;
                    }
                    ++position;
                    break;
                }
                component.push_back(ch);
                ++position;
            }
            // Text between a closing bracket and the next '.' belongs to the component.
            while (position < text.size() && text[position] != u'.')
                component.push_back(text[position++]);
        } else {
            while (position < text.size() && text[position] != u'.')
                component.push_back(text[position++]);
        }
        components.push_back(std::move(component));
        if (position >= text.size())
            break;
        // A '.' at the end of the text still starts another component, so "a." gives "a" and an
        // empty one.
        ++position; // the '.'
    }
    return components;
}

} // namespace

QualifiedName QualifiedName::ParseUnquoted(const TString &text)
{
    if (text.empty())
        return QualifiedName();
    // Dots and brackets stay part of the text: "a.b" is one component here, but two when parsed by
    // ParseLocal.
    return QualifiedName({text});
}

QualifiedName QualifiedName::ParseLocal(const TString &text)
{
    return QualifiedName(ParseQuoted(text));
}

// Parses just as ParseLocal does. Whether the first component names a data source is for the
// caller to decide, who can take it off with PopRoot.
QualifiedName QualifiedName::ParseGlobal(const TString &text)
{
    return QualifiedName(ParseQuoted(text));
}

TString QualifiedName::GetLeafValue() const
{
    return m_components.empty() ? TString() : m_components.back();
}

TString QualifiedName::GetRootValue() const
{
    return m_components.empty() ? TString() : m_components.front();
}

// Doubling each ']' lets ParseQuoted read the result back to the same components. One empty
// component gives "[]", which stays distinct from the empty text of a name without components.
TString QualifiedName::GetFullValue() const
{
    TString full;
    for (size_t index = 0; index < m_components.size(); ++index) {
        if (index > 0)
            full.push_back(u'.');
        full.push_back(u'[');
        for (char16_t ch : m_components[index]) {
            full.push_back(ch);
            if (ch == u']')
                full.push_back(u']');
        }
        full.push_back(u']');
    }
    return full;
}

void QualifiedName::PushRoot(const TString &component)
{
    m_components.insert(m_components.begin(), component);
}

void QualifiedName::PushValue(const TString &component)
{
    m_components.push_back(component);
}

TString QualifiedName::PopRoot()
{
    if (m_components.empty())
        return TString();
    // Moved out before the erase, which shifts the remaining components forward; PopValue has
    // nothing to shift.
    TString root = std::move(m_components.front());
    m_components.erase(m_components.begin());
    return root;
}

TString QualifiedName::PopValue()
{
    if (m_components.empty())
        return TString();
    TString leaf = std::move(m_components.back());
    m_components.pop_back();
    return leaf;
}
