/*
 * Turns the dialects behind a data source into a dialect-definition element, and such an element
 * back into dialect objects. Writing starts from a connection, or from a given primary and set,
 * and passes each dialect through OutputDialect after sorting the secondaries by their own XML
 * text. Reading happens wholly in the parser's constructor, which throws on a bad definition, so a
 * parser that exists has a primary dialect. Registered dialects travel as class and version only;
 * detected ODBC dialects also carry their properties and are rebuilt as new objects that the
 * parser shares ownership of.
 */
#include "platform/cordata/DialectFormatter.h"

#include "platform/corcore/DOM.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/DialectPropertiesFormatter.h"
#include "platform/cordata/FederatedSQLConnection.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"

#include <algorithm>

namespace {

using DataSourceExceptionTypes::kConnectFailure;
using DataSourceExceptionTypes::kGeneral;

[[noreturn]] void Refuse(const TString &what)
{
    throw DataSourceException(TString(u"The dialect definition cannot be read: ") + what, kGeneral);
}

void OutputDialect(XMLFormatter &formatter, const BaseDialect &dialect, const char16_t *role)
{
    XMLFormatter::AttributeList attributes{{TString(DialectFormatter::attrRole), TString(role)},
        {TString(XMLTokens::attrClass), dialect.GetClass()},
        {TString(XMLTokens::attrVersion), dialect.GetVersion().GetAsString()}};
    const auto *detected = dynamic_cast<const GenericODBCDetectedDialect *>(&dialect);
    if (detected)
        attributes.emplace_back(TString(DialectFormatter::attrText), detected->GetText());
    XMLFormatter::Indenter element(formatter, TString(DialectFormatter::tagDialect), attributes);
    // Written while the dialect element is still open, so the properties become its child, which
    // is where ReadDialect looks for them.
    if (detected)
        DialectPropertiesFormatter::OutputProperties(formatter, detected->GetDialectProperties());
}

// What orders the secondary dialects in a definition: their written form, so that a definition
// is one text whatever the addresses of the dialects in the set.
TString SortKey(const BaseDialect &dialect)
{
    // A formatter of its own collects the text, so working out a key adds nothing to the real
    // output.
    XMLStringFormatter formatter{TString(), TString()};
    OutputDialect(formatter, dialect, DialectFormatter::valueSecondary);
    return formatter.GetOutput();
}

TString Required(const DOMElement &element, const char16_t *name)
{
    TString value;
    if (!element.TryGetAttribute(TString(name), value))
        Refuse(TString(u"a dialect lacks the attribute \"") + name + u"\".");
    return value;
}

} // namespace

void DialectFormatter::Format(const BaseDialect &primary, const std::set<const BaseDialect *> *secondaries)
{
    XMLFormatter::Indenter definition(m_formatter, TString(tagDialectDefinition));
    OutputDialect(m_formatter, primary, valuePrimary);
    if (!secondaries)
        return;
    std::vector<std::pair<TString, const BaseDialect *>> sorted;
    for (const BaseDialect *secondary : *secondaries)
        sorted.emplace_back(SortKey(*secondary), secondary);
    // The keys are worked out once per dialect, not once per comparison. Equal keys mean equal
    // written elements, so it does not matter that std::sort may swap them.
    std::sort(
        sorted.begin(), sorted.end(), [](const auto &left, const auto &right) { return left.first < right.first; });
    for (const auto &secondary : sorted)
        OutputDialect(m_formatter, *secondary.second, valueSecondary);
}

void DialectFormatter::Format(const DataConnection &connection)
{
    COR_CHECK(connection.GetBaseDialect());
    std::set<const BaseDialect *> secondaries;
    if (const auto *federated = dynamic_cast<const FederatedSQLConnection *>(&connection)) {
        for (const RefCntPtr<DataConnection> &leaf : federated->GetLeaves()) {
            // A leaf without a dialect is passed over, and leaves sharing one dialect object give
            // one entry. The primary is not taken out if a leaf uses it too.
            if (leaf->GetBaseDialect())
                secondaries.insert(leaf->GetBaseDialect());
        }
    }
    Format(*connection.GetBaseDialect(), secondaries.empty() ? nullptr : &secondaries);
}

DialectParser::DialectParser(const DOMElement &element)
{
    if (element.GetName() != DialectFormatter::tagDialectDefinition)
        Refuse(TString(u"the element \"") + element.GetName() + u"\" is not a dialect definition.");
    for (const DOMElement *dialect : element.GetChildren(TString(DialectFormatter::tagDialect))) {
        const TString role = Required(*dialect, DialectFormatter::attrRole);
        if (role != DialectFormatter::valuePrimary && role != DialectFormatter::valueSecondary)
            Refuse(TString(u"unknown dialect role \"") + role + u"\".");
        // Tested before the element is read; m_primary is set only after a primary was read
        // successfully, so non-null means a second one.
        if (role == DialectFormatter::valuePrimary && m_primary)
            Refuse(TString(u"it names two primary dialects."));
        const BaseDialect *read = ReadDialect(*dialect);
        if (role == DialectFormatter::valuePrimary)
            m_primary = read;
        else
            m_secondaries.insert(read);
    }
    if (!m_primary)
        Refuse(TString(u"it names no primary dialect."));
}

const BaseDialect *DialectParser::ReadDialect(const DOMElement &element)
{
    const TString connectionClass = Required(element, XMLTokens::attrClass);
    const TString versionText = Required(element, XMLTokens::attrVersion);
    const VersionNumber version(versionText);
    // The parsed version must print back as the very text it came from, so a spelling that
    // VersionNumber would read differently or normalise is refused instead of silently changed.
    if (version.GetAsString() != versionText)
        Refuse(TString(u"the version \"") + versionText + u"\" is not a version number.");
    // The nested properties decide how the dialect is made, whatever its class is called.
    if (const DOMElement *properties = element.GetChild(TString(DialectPropertiesFormatter::tagDialect))) {
        auto detected = std::make_shared<const GenericODBCDetectedDialect>(connectionClass, version,
            element.GetAttribute(TString(DialectFormatter::attrText)),
            DialectPropertiesParser(*properties).GetProperties());
        // The raw pointer returned below, and kept in m_primary or m_secondaries, stays valid only
        // through this reference or a copy of it.
        m_dialectRefs.push_back(detected);
        return detected.get();
    }
    const BaseDialect *dialect = BaseDialect::GetDialect(connectionClass, version);
    if (!dialect)
        throw DataSourceException(TString(u"No dialect is known for the connection class \"") + connectionClass +
                u"\" at version " + versionText + u".",
            kConnectFailure);
    return dialect;
}
