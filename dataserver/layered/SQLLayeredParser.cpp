/*
 * Completes a connection that already exists: the variables child of its element is parsed into a
 * collection and handed to the connection's SetVariables, and nothing is returned to the caller.
 */
#include "dataserver/layered/SQLLayeredParser.h"

#include "platform/corcore/DOM.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/DataConnection.h"
#include "platform/cordatamodel/DatabaseVariables.h"

void SQLLayeredParser::ParseConnection(const DOMElement &connectionElement, DataConnection &connection)
{
    if (connectionElement.GetName() != XMLTokens::tagConnection)
        ThrowLogicException(TString(__FILE__), __LINE__, TString(u"connElem.GetName() == XMLTokens::tagConnection"));
    if (const DOMElement *variables = connectionElement.GetChild(TString(XMLTokens::tagVariables)))
        connection.SetVariables(DBVariablesDataModelBuilder::ParseVariablesDataModel(*variables));
}
