#pragma once

#include "platform/cordata/NamespaceEditor.h"
#include "platform/corsys/TString.h"

#include <memory>

// A workbook document: its name and the namespace of data sources it holds. Only the in-memory
// kind exists here (a host for refreshes and connection tests).
class IWorkbookDoc
{
public:
    virtual ~IWorkbookDoc() = default;
    virtual const TString &GetName() const = 0;
    virtual NamespaceEditor &GetNamespace() = 0;
};

namespace WorkbookUtils {

// An empty in-memory workbook of that name.
std::unique_ptr<IWorkbookDoc> MakeWorkbookDoc(const TString &name);

} // namespace WorkbookUtils
