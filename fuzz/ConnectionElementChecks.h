#pragma once

#include "fuzz/FuzzTarget.h"
#include "platform/cordata/AttributeMap.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/DatabaseVariables.h"
#include "tests/support/ScopedFeature.h"

// What the connection element targets check of an element a formatter wrote from a connection
// that was read.
namespace CorFuzz {

// Every written attribute is the connection's own; the extras alone may lose their secret parts.
inline void CheckWrittenFrom(const AttributeMap &written, const AttributeMap &connection)
{
    for (const auto &[name, value] : written) {
        if (name == ODBCConstants::attrODBCConnectStringExtras)
            continue;
        const auto own = connection.find(name);
        Check(own != connection.end() && own->second == value, "a written attribute is not the connection's");
    }
}

// The variables as text, empty for none.
inline TString VariablesText(const DBVariablesRef &variables)
{
    return variables ? DBVariablesDataModelBuilder::ToXMLString(*variables, false) : TString();
}

// The variables a writer writes inside the element as text: none for an empty collection.
inline TString WrittenVariablesText(const DBVariablesRef &variables)
{
    return variables && variables->GetVariableCount() != 0 ? VariablesText(variables) : TString();
}

using ScopedFeature = CorTest::ScopedFeature;

} // namespace CorFuzz
