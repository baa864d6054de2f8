#include "connectors/hana/HanaConnection.h"
#include "connectors/infrastructure/ConnectionParsers.h"
#include "connectors/infrastructure/CubeFormatters.h"
#include "fuzz/ConnectionElementChecks.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/DataConnection.h"
#include "platform/cordata/SQLRelation.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/connectors/infrastructure/FormatterTestSupport.h"

#include <functional>

// A SAP HANA or SAP BW connection element of a definition file: the parsers refuse an element that
// is no connection, and HANA's one of another class (the logic failures), or its variables child
// with the builder's own error (type 4); a refusal leaves the connection without variables, and
// they are set exactly when the element has a variables child. A connection that was read is
// written (with secure information, so that answers stay) and read again: the same attributes
// and the same variables, HANA's those of its relation. HANA's resolver always leaves an
// authentication attribute, the element's own when it has one.
namespace {

namespace Attrs = DataConnectionAttrs;

// Whether the parser read the element; false after a refusal it was allowed.
bool Read(
    const std::function<void()> &parse, bool accepted, const DataConnection &connection, const DOMElement &element)
{
    try {
        parse();
        CorFuzz::Check(accepted, "an element the parser must refuse was read");
    } catch (const LogicException &) {
        CorFuzz::Check(!accepted, "an element the parser reads was refused as another");
        CorFuzz::Check(!connection.GetVariables(), "a refused element still set variables");
        return false;
    } catch (const DataSourceException &error) {
        CorFuzz::Check(accepted && error.GetType() == 4, "refused variables are of another type");
        CorFuzz::Check(!connection.GetVariables(), "refused variables were still set");
        return false;
    }
    CorFuzz::Check(
        static_cast<bool>(connection.GetVariables()) == (element.GetChild(TString(XMLTokens::tagVariables)) != nullptr),
        "variables were set without a variables child, or not set with one");
    return true;
}

void CheckSapBW(const DOMElement &element, bool isConnection)
{
    DataConnection connection(element.GetAttributes());
    if (!Read([&] { SapBWParser::ParseConnection(element, connection); }, isConnection, connection, element))
        return;
    // Without secure information the element is written too, without the password.
    const CorTest::WrittenConnection shared =
        CorTest::WriteConnection(&SapBWFormatter::OutputConnection, connection, false);
    CorFuzz::Check(shared.Element() && !shared.Element()->HasAttribute(TString(Attrs::attrPassword)),
        "an element without secure information was not written, or holds the password");
    const CorTest::WrittenConnection written =
        CorTest::WriteConnection(&SapBWFormatter::OutputConnection, connection, true);
    CorFuzz::Check(written.Element() != nullptr, "a SAP BW connection wrote no element");
    CorFuzz::CheckWrittenFrom(written.Attributes(), connection.GetConnectionAttributes());
    DataConnection reread(written.Attributes());
    SapBWParser::ParseConnection(*written.Element(), reread);
    CorFuzz::Check(reread.GetConnectionAttributes() == written.Attributes(), "SAP BW's attributes read back differ");
    CorFuzz::Check(
        CorFuzz::VariablesText(reread.GetVariables()) == CorFuzz::WrittenVariablesText(connection.GetVariables()),
        "SAP BW's variables read back are another collection");
}

// The connection over a table named as the first variable's relation, so that its variables are
// written.
void RelateToFirstVariable(HanaConnection &connection)
{
    if (!connection.GetVariables() || connection.GetVariables()->GetVariableCount() == 0)
        return;
    const DataValue relation =
        connection.GetVariables()->GetVariables().front()->GetAttribute(TString(XMLTokens::attrDBVarRelationName));
    if (const TString *name = relation.GetStringIfText())
        connection.SetRelation(new SQLTableRelation(TString(), *name, QualifiedName({*name}), {}, {}));
}

// A HANA connection reads a variables attribute on first use: the collection the builder reads
// from it, or the builder's own error (type 4), then nothing held.
void CheckHanaVariablesAttribute(const DOMElement &element)
{
    const TString key(Attrs::attrDatabaseVariables);
    if (!element.HasAttribute(key))
        return;
    HanaConnection connection(AttributeMap{{key, element.GetAttribute(key)}});
    DBVariablesRef expected;
    try {
        expected = DBVariablesDataModelBuilder::FromXMLString(element.GetAttribute(key));
    } catch (const DataSourceException &error) {
        CorFuzz::Check(error.GetType() == 4, "unreadable variables are of another type");
        try {
            connection.GetVariables();
            CorFuzz::Check(false, "the connection read variables the builder refuses");
        } catch (const DataSourceException &held) {
            CorFuzz::Check(held.GetType() == 4, "the connection refused its variables with another type");
        }
        return;
    }
    CorFuzz::Check(CorFuzz::VariablesText(connection.GetVariables()) == CorFuzz::VariablesText(expected),
        "the connection read another collection from its variables attribute");
}

void CheckHana(const DOMElement &element, bool isConnection)
{
    CheckHanaVariablesAttribute(element);
    const bool isHana = isConnection && element.GetAttribute(XMLTokens::attrClass) == HanaConstants::valueClassAttr;
    // The parser's variables are the element's child: the attribute is the connection's own above.
    AttributeMap attributes = element.GetAttributes();
    attributes.erase(TString(Attrs::attrDatabaseVariables));
    HanaConnection connection(attributes);
    if (!Read([&] { HanaParser::ParseConnection(element, connection); }, isHana, connection, element))
        return;
    RelateToFirstVariable(connection);
    const TString inUse = CorFuzz::WrittenVariablesText(connection.GetVariablesForRelation());
    const bool any = !inUse.isEmpty();
    const CorTest::WrittenConnection written =
        CorTest::WriteConnection(&HanaFormatter::OutputConnection, connection, true);
    CorFuzz::Check(written.Element() != nullptr, "a HANA connection wrote no element");
    CorFuzz::Check((written.Element()->GetChild(TString(XMLTokens::tagVariables)) != nullptr) == any,
        "HANA wrote variables its relation does not use, or left out those it does");
    CorFuzz::CheckWrittenFrom(written.Attributes(), connection.GetConnectionAttributes());
    HanaConnection reread(written.Attributes());
    HanaParser::ParseConnection(*written.Element(), reread);
    CorFuzz::Check(static_cast<bool>(reread.GetVariables()) == any, "HANA's variables were not read back");
    // Its variables attribute is the text of the variables read, every other attribute as written.
    AttributeMap expected = written.Attributes();
    if (any)
        expected[TString(Attrs::attrDatabaseVariables)] = inUse;
    CorFuzz::Check(reread.GetConnectionAttributes() == expected, "HANA's attributes read back differ");

    DOMElement resolved{element.GetName()};
    resolved.SetAttributes(element.GetAttributes());
    HanaFormatter::ResolveConnection(resolved);
    const TString stated = element.GetAttribute(TString(Attrs::attrAuthentication));
    CorFuzz::Check(resolved.HasAttribute(TString(Attrs::attrAuthentication)) &&
            (!element.HasAttribute(TString(Attrs::attrAuthentication)) ||
                resolved.GetAttribute(TString(Attrs::attrAuthentication)) == stated),
        "the resolved element has no authentication, or another than its own");
}

} // namespace

COR_FUZZ_TARGET(variables_connection_element)
{
    DOM document;
    if (!document.SetFromXMLBytes(CorFuzz::Bytes(data, size)) || !document.GetDocumentElement())
        return;
    const DOMElement &element = *document.GetDocumentElement();
    const bool isConnection = element.GetName() == XMLTokens::tagConnection;
    CheckSapBW(element, isConnection);
    CheckHana(element, isConnection);
}
