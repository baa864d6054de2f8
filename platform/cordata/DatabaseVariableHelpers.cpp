/*
 * Filters a connection's variables into a fresh collection and hands that back only when something
 * was dropped, so an unchanged connection sees no SetVariables call.
 */
#include "platform/cordata/DatabaseVariableHelpers.h"

#include "platform/corcore/LogImpl.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/DataConnection.h"

namespace DatabaseVariableHelpers {

void RemoveInvalidVariables(DataConnection &connection, bool &removed, bool requireRelationName, bool logRemoved)
{
    removed = false;
    const DBVariablesRef variables = connection.GetVariables();
    if (!variables)
        return;
    DBVariablesRef kept = new Database_VariablesCollection_DataModel();
    for (const DBVariableRef &variable : variables->GetVariables()) {
        // Tests only that a text value is there, not what it says.
        const bool bound =
            variable->GetAttribute(TString(XMLTokens::attrDBVarRelationName)).GetStringIfText() != nullptr;
        // Given a bound variable, an unbound one and one without a GUID, requireRelationName keeps
        // just the first; without it the first two stay.
        const bool valid = !variable->GetVariableGUID().empty() && !variable->GetVariableName().IsEmpty() &&
            (bound || !requireRelationName);
        if (valid) {
            kept->AddVariable(variable);
            continue;
        }
        removed = true;
        if (logRemoved)
            LogMessage(TLog::Warning,
                TString(u"DatabaseVariableHelpers::RemoveInvalidVariables: removing variable '") +
                    variable->GetVariableName().GetFullValue() + u"'");
    }
    if (removed)
        connection.SetVariables(kept);
}

} // namespace DatabaseVariableHelpers
