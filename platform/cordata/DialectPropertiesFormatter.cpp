#include "platform/cordata/DialectPropertiesFormatter.h"

#include "platform/corcore/DOM.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/cordatamodel/DataSourceException.h"

namespace {

constexpr const char16_t *attrIdentifierQuote = u"identifier-quote";
constexpr const char16_t *attrDbmsName = u"dbms-name";
constexpr const char16_t *attrDbmsVersion = u"dbms-version";
constexpr const char16_t *attrDriverName = u"driver-name";
constexpr const char16_t *attrDriverVersion = u"driver-version";
constexpr const char16_t *attrMaxIdentifierLength = u"max-identifier-length";
constexpr const char16_t *attrSupportsSchemas = u"supports-schemas";
constexpr const char16_t *attrSupportsCatalogs = u"supports-catalogs";
constexpr const char16_t *tagFunction = u"function";
constexpr const char16_t *attrName = u"name";

[[noreturn]] void RefuseDialectProperties(const TString &what)
{
    throw DataSourceException(TString(u"The ODBC dialect properties cannot be read: ") + what, 4);
}

bool ReadBool(const DOMElement &element, const char16_t *name)
{
    bool value = false;
    if (!XMLFormatter::ParseBooleanAttribute(element.GetAttribute(TString(name)), value))
        RefuseDialectProperties(TString(u"\"") + name + u"\" is neither true nor false.");
    return value;
}

} // namespace

void DialectPropertiesFormatter::OutputProperties(
    XMLFormatter &formatter, const GenericODBC::DialectProperties &properties)
{
    XMLFormatter::Indenter element(formatter, TString(tagDialect),
        {{TString(attrIdentifierQuote), properties.identifierQuote}, {TString(attrDbmsName), properties.dbmsName},
            {TString(attrDbmsVersion), properties.dbmsVersion}, {TString(attrDriverName), properties.driverName},
            {TString(attrDriverVersion), properties.driverVersion},
            {TString(attrMaxIdentifierLength), XMLFormatter::FormatIntegerAttribute(properties.maxIdentifierLength)},
            {TString(attrSupportsSchemas), XMLFormatter::FormatBooleanAttribute(properties.supportsSchemas)},
            {TString(attrSupportsCatalogs), XMLFormatter::FormatBooleanAttribute(properties.supportsCatalogs)}});
    for (const TString &function : properties.functions)
        formatter.OutputTag(TString(tagFunction), {{TString(attrName), function}});
}

DialectPropertiesParser::DialectPropertiesParser(const DOMElement &element)
{
    if (element.GetName() != DialectPropertiesFormatter::tagDialect)
        RefuseDialectProperties(TString(u"the element \"") + element.GetName() + u"\" holds no dialect properties.");
    for (const char16_t *name : {attrIdentifierQuote, attrDbmsName, attrDbmsVersion, attrDriverName, attrDriverVersion,
             attrMaxIdentifierLength, attrSupportsSchemas, attrSupportsCatalogs}) {
        if (!element.HasAttribute(TString(name)))
            RefuseDialectProperties(TString(u"the attribute \"") + name + u"\" is missing.");
    }
    m_properties.identifierQuote = element.GetAttribute(TString(attrIdentifierQuote));
    m_properties.dbmsName = element.GetAttribute(TString(attrDbmsName));
    m_properties.dbmsVersion = element.GetAttribute(TString(attrDbmsVersion));
    m_properties.driverName = element.GetAttribute(TString(attrDriverName));
    m_properties.driverVersion = element.GetAttribute(TString(attrDriverVersion));
    if (!element.GetInt(TString(attrMaxIdentifierLength), m_properties.maxIdentifierLength) ||
        m_properties.maxIdentifierLength < 0)
        RefuseDialectProperties(TString(u"the maximum identifier length is not a number of characters."));
    m_properties.supportsSchemas = ReadBool(element, attrSupportsSchemas);
    m_properties.supportsCatalogs = ReadBool(element, attrSupportsCatalogs);
    for (const DOMElement *function : element.GetChildren(TString(tagFunction))) {
        TString name;
        if (!function->TryGetAttribute(TString(attrName), name) || name.empty())
            RefuseDialectProperties(TString(u"a function has no name."));
        m_properties.functions.insert(name);
    }
}
