#pragma once

#include "platform/corsys/RefCntObject.h"

#include <vector>

class DataSource;
class IWorkbookDoc;
class NamespaceEditor;

// How a committed edit enters the workbook's history; the defaults record it as one step.
struct HistoryOptions
{
    bool recordInHistory = true;
};

// Edits one workbook document: data sources are added as pending edits and enter the document's
// namespace when committed. Used by one thread at a time.
class WorkbookEditor
{
public:
    explicit WorkbookEditor(IWorkbookDoc &document);
    ~WorkbookEditor();
    WorkbookEditor(const WorkbookEditor &) = delete;
    WorkbookEditor &operator=(const WorkbookEditor &) = delete;

    void AddDataSource(const RefCntPtr<DataSource> &dataSource);
    // Puts the pending edits into the document; answers how many there were.
    int Commit(const HistoryOptions &options = HistoryOptions());
    // The document's namespace, for code that edits data sources in place (validation, loading).
    NamespaceEditor &GetMutableNamespace();
    IWorkbookDoc &GetDocument() { return m_document; }

private:
    IWorkbookDoc &m_document;
    std::vector<RefCntPtr<DataSource>> m_pending;
};
