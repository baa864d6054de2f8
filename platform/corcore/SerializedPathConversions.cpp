#include "platform/corcore/SerializedPathConversions.h"

#include "platform/corcore/DOM.h"
#include "platform/corcore/FileUtils.h"
#include "platform/corsys/TPath.h"

#include <filesystem>

namespace SerializedPathConversions {

void ResolveFile(DOMElement &element, const TString &attributeName)
{
    TString stored;
    if (!element.TryGetAttribute(attributeName, stored) || stored.isEmpty())
        return;
    const TPath path(stored);
    if (path.IsAbsolute())
        return;
    // Lexical, as the writer's relative form was: the file need not exist here.
    element.SetAttribute(attributeName, TPath((CurrentPath().StdPath() / path.StdPath()).lexically_normal()).String());
}

} // namespace SerializedPathConversions
