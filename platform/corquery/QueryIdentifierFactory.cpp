/*
 * Tries a base name first and then numbered variants of it until one is neither empty nor taken,
 * and records the result so that a later call cannot hand it out again.
 */
#include "platform/corquery/QueryIdentifierFactory.h"

#include "platform/corsys/CorvaneException.h"

namespace {

// Short enough for the number after it; never a cut between the halves of a surrogate pair.
TString Shortened(const TString &text, size_t maxLength)
{
    if (text.size() <= maxLength)
        return text;
    size_t length = maxLength;
    if (length > 0 && text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF)
        --length;
    return text.left(length);
}

} // namespace

QueryIdentifierFactory::QueryIdentifierFactory(std::set<FieldName> namesInUse, size_t maxLength)
    : m_namesInUse(std::move(namesInUse)), m_maxLength(maxLength)
{
    COR_CHECK(m_maxLength >= 8);
}

FieldName QueryIdentifierFactory::MakeIdentifier(const TString &base)
{
    FieldName name = FieldName::ParseUnquoted(Shortened(base, m_maxLength));
    for (unsigned long long number = 1; name.IsEmpty() || m_namesInUse.count(name) != 0; ++number) {
        const TString suffix = TString(u"_") + TString::number(number);
        // The base is cut again for each number so that the whole fits: with a maximum of 8,
        // abcdefghij gives abcdefgh, then abcdef_1, and at ten abcde_10.
        name = FieldName::ParseUnquoted(Shortened(base, m_maxLength - suffix.size()) + suffix);
    }
    m_namesInUse.insert(name);
    return name;
}
