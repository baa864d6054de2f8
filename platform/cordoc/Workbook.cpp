/*
 * Keeps workbooks in memory and brings data sources into them in two steps: AddDataSource queues a
 * reference in the editor, and Commit hands the queue, in order, to the document's namespace. The
 * editor holds its document by reference, so the document must outlive it.
 */
#include "platform/cordata/DataSource.h"
#include "platform/cordoc/WorkbookController.h"
#include "platform/cordoc/WorkbookDoc.h"
#include "platform/cordoc/WorkbookEditor.h"

namespace {

class InMemoryWorkbookDoc : public IWorkbookDoc
{
public:
    explicit InMemoryWorkbookDoc(const TString &name) : m_name(name) { }
    const TString &GetName() const override { return m_name; }
    NamespaceEditor &GetNamespace() override { return m_namespace; }

private:
    TString m_name;
    MinTempNamespaceEditor m_namespace;
};

} // namespace

std::unique_ptr<IWorkbookDoc> WorkbookUtils::MakeWorkbookDoc(const TString &name)
{
    return std::make_unique<InMemoryWorkbookDoc>(name);
}

WorkbookEditor::WorkbookEditor(IWorkbookDoc &document) : m_document(document)
{ }

WorkbookEditor::~WorkbookEditor() = default;

void WorkbookEditor::AddDataSource(const RefCntPtr<DataSource> &dataSource)
{
    COR_CHECK(dataSource);
    m_pending.push_back(dataSource);
}

int WorkbookEditor::Commit(const HistoryOptions &)
{
    // Counted before the list is cleared; a second Commit straight after returns 0.
    const int count = static_cast<int>(m_pending.size());
    for (const RefCntPtr<DataSource> &dataSource : m_pending)
        m_document.GetNamespace().AddDataSource(dataSource);
    m_pending.clear();
    return count;
}

NamespaceEditor &WorkbookEditor::GetMutableNamespace()
{
    // Edits made through this reference bypass m_pending and need no Commit.
    return m_document.GetNamespace();
}

std::unique_ptr<WorkbookController> WorkbookController::Create(const TString &name, bool headless)
{
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<WorkbookController>(new WorkbookController(name, headless));
}
