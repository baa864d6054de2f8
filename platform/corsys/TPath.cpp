/*
 * Keeps a path as text in one normal form and does its joins and cuts on that text, without
 * touching the file system. Both converting constructors go through Normalise, and the other
 * methods rely on its result: single '/' separators and none at the end except for the root.
 */
#include "platform/corsys/TPath.h"

namespace {

TString Normalise(TString path)
{
    for (char16_t &ch : path) {
        if (ch == u'\\')
            ch = u'/';
    }
    // Collapse repeated separators, keeping a leading one.
    TString collapsed;
    collapsed.reserve(path.size());
    for (char16_t ch : path) {
        if (ch == u'/' && !collapsed.empty() && collapsed.back() == u'/')
            continue;
        collapsed.push_back(ch);
    }
    // "a\\b/" ends up as "a/b", while a lone "/" stays because the size must exceed one.
    while (collapsed.size() > 1 && collapsed.back() == u'/')
        collapsed.pop_back();
    return collapsed;
}

} // namespace

TPath::TPath(const TString &path) : m_path(Normalise(path))
{ }

TPath::TPath(const std::filesystem::path &path) : m_path(Normalise(TString::fromUtf8(path.generic_string())))
{ }

std::filesystem::path TPath::StdPath() const
{
    return std::filesystem::path(m_path.toUtf8());
}

TPath &TPath::Append(const TPath &part)
{
    if (part.m_path.empty())
        return *this;
    // Appending "/x" or "C:/x" to "a/b" gives the part alone.
    if (part.IsAbsolute() || m_path.empty()) {
        m_path = part.m_path;
        return *this;
    }
    // The root already ends in a separator, so "/" and "a" give "/a" rather than "//a".
    if (m_path.back() != u'/')
        m_path.push_back(u'/');
    m_path.append(part.m_path);
    return *this;
}

TPath TPath::Parent() const
{
    const size_t separator = m_path.rfind(u'/');
    if (separator == TString::npos)
        return TPath();
    // A separator at index 0 is the root itself, so "/a" gives "/" where left(0) would give an
    // empty path.
    if (separator == 0)
        return m_path.size() > 1 ? TPath(u"/") : TPath();
    return TPath(m_path.left(separator));
}

TString TPath::Filename() const
{
    const size_t separator = m_path.rfind(u'/');
    return separator == TString::npos ? m_path : m_path.mid(separator + 1);
}

TString TPath::Extension() const
{
    const TString name = Filename();
    const size_t dot = name.rfind(u'.');
    // A name's leading dot starts no extension: ".profile" has none, while "a.tar.gz" gives ".gz".
    if (dot == TString::npos || dot == 0)
        return TString();
    return name.mid(dot);
}

TPath &TPath::RemoveFilename()
{
    *this = Parent();
    return *this;
}

bool TPath::IsAbsolute() const
{
    if (!m_path.empty() && m_path[0] == u'/')
        return true;
    // A drive letter from a stored Windows path.
    return m_path.size() >= 2 && m_path[1] == u':' &&
        ((m_path[0] >= u'A' && m_path[0] <= u'Z') || (m_path[0] >= u'a' && m_path[0] <= u'z'));
}
