#include "platform/corcore/Collation.h"

Collation::Collation(
    const TString &name, CaseOpt caseOpt, AccentOpt accentOpt, SortOpt sortOpt, PunctOpt punctOpt, int32_t charsetId)
    : m_name(name)
    , m_caseOpt(caseOpt)
    , m_accentOpt(accentOpt)
    , m_sortOpt(sortOpt)
    , m_punctOpt(punctOpt)
    , m_charsetId(charsetId)
{ }

TString Collation::GetDescription() const
{
    std::vector<TString> options;
    if (m_caseOpt != CaseDefault)
        options.push_back(m_caseOpt == CaseSensitive ? u"case sensitive" : u"case insensitive");
    if (m_accentOpt != AccentDefault)
        options.push_back(m_accentOpt == AccentSensitive ? u"accent sensitive" : u"accent insensitive");
    if (m_sortOpt != SortDefault)
        options.push_back(m_sortOpt == SortStroke ? u"stroke sort" : u"phonetic sort");
    if (m_punctOpt != PunctDefault)
        options.push_back(m_punctOpt == PunctIgnore ? u"punctuation ignored" : u"punctuation respected");
    if (options.empty())
        return m_name;
    TString description = m_name + u" (";
    for (size_t index = 0; index < options.size(); ++index) {
        if (index > 0)
            description += u", ";
        description += options[index];
    }
    return description + u")";
}

bool Collation::Equivalent(const Collation &other) const
{
    return m_name.EqualsNoCase(other.m_name) && m_caseOpt == other.m_caseOpt && m_accentOpt == other.m_accentOpt &&
        m_sortOpt == other.m_sortOpt && m_punctOpt == other.m_punctOpt;
}

bool Collation::operator==(const Collation &other) const
{
    return m_name == other.m_name && m_caseOpt == other.m_caseOpt && m_accentOpt == other.m_accentOpt &&
        m_sortOpt == other.m_sortOpt && m_punctOpt == other.m_punctOpt && m_charsetId == other.m_charsetId;
}

const Collation &GetBinaryCollation()
{
    static const Collation binary(Collation::s_binary);
    return binary;
}

const Collation &GetUnknownCollation()
{
    static const Collation unknown(Collation::s_unknown);
    return unknown;
}
