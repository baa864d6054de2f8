#pragma once

#include "platform/corsys/TString.h"

class DOMElement;

// The reading side of PathTransform: a document written with its file paths relative to the
// folder it was written in (RelativePathTransform over the current folder) names its files again
// as absolute paths where it is read.
namespace SerializedPathConversions {
// A relative path in the element's attribute becomes that path below the current folder, in its
// normal form; an absolute path, an empty one or a missing attribute stays as it is.
void ResolveFile(DOMElement &element, const TString &attributeName);
} // namespace SerializedPathConversions
