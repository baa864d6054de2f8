#include "fuzz/FuzzTarget.h"

#include "dataserver/layered/SQLLayeredConnection.h"
#include "dataserver/layered/SQLLayeredFormatter.h"
#include "dataserver/layered/SQLLayeredParser.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/DataConnection.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DatabaseVariables.h"
#include "platform/corsys/TPath.h"

// A layered connection element of a definition file: the parser reads its variables child or
// refuses it with the builder's own error (type 4), leaving the connection as it was; only an
// element that is no connection is the logic failure. Variables that were read write into an
// element and read back to the same collection, and resolving the element leaves a file
// channel's database path absolute.
COR_FUZZ_TARGET(layered_connection_element)
{
    DOM document;
    if (!document.SetFromXMLBytes(CorFuzz::Bytes(data, size)) || !document.GetDocumentElement())
        return;
    DOMElement &element = *document.GetDocumentElement();
    const bool isConnection = element.GetName() == XMLTokens::tagConnection;
    DataConnection connection(element.GetAttributes());
    try {
        SQLLayeredParser::ParseConnection(element, connection);
        CorFuzz::Check(isConnection, "an element that is no connection was read");
    } catch (const LogicException &) {
        CorFuzz::Check(!isConnection, "a connection element was refused as no connection");
        return;
    } catch (const DataSourceException &error) {
        CorFuzz::Check(error.GetType() == 4, "refused variables are of another type");
        CorFuzz::Check(!connection.GetVariables(), "a refused element still set variables");
        return;
    }
    CorFuzz::Check(
        static_cast<bool>(connection.GetVariables()) == (element.GetChild(TString(XMLTokens::tagVariables)) != nullptr),
        "variables were set without a variables child, or not set with one");
    if (const DBVariablesRef &variables = connection.GetVariables()) {
        const TString text = DBVariablesDataModelBuilder::ToXMLString(*variables, true);
        DOMElement written{TString(XMLTokens::tagConnection)};
        DataConnection reread(AttributeMap{});
        try {
            DBVariablesDataModelBuilder::SerializeVariablesDataModel(written, *variables, true);
            SQLLayeredParser::ParseConnection(written, reread);
        } catch (const CorvaneException &error) {
            CorFuzz::Fail(
                "variables that were read do not write and read back: " + error.GetConcatenatedMessages().toUtf8());
        }
        CorFuzz::Check(
            reread.GetVariables() && DBVariablesDataModelBuilder::ToXMLString(*reread.GetVariables(), true) == text,
            "the variables read back are another collection");
    }
    SQLLayeredFormatter::ResolveConnection(element);
    if (SQLLayeredConnection::IsFileChannel(element.GetAttributes())) {
        const TString database = element.GetAttribute(TString(DataConnectionAttrs::attrDatabase));
        CorFuzz::Check(database.isEmpty() || TPath(database).IsAbsolute(), "a resolved database path is relative");
    }
}
