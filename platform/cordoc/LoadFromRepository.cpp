/*
 * Resolves a path to a document through the archive, parses it into a data source, then adds and
 * commits that through the editor. The caller owns both the archive and the editor, so both
 * outlast the load.
 */
#include "platform/cordoc/LoadFromRepository.h"

#include "platform/corcore/LogImpl.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/DataSourceParser.h"
#include "platform/cordoc/ArchiveFile.h"
#include "platform/cordoc/WorkbookEditor.h"

ArchiveWorkbook::ArchiveWorkbook() = default;

ArchiveWorkbook::~ArchiveWorkbook() = default;

TPath ArchiveWorkbook::OpenDocument(const TPath &path)
{
    // Held in a member because the returned path may lie in the archive's unpacked folder; another
    // call replaces this archive.
    m_archive = OpenArchiveDatasource(path, kArchiveModePackageOrDocument);
    return m_archive->GetPath();
}

RefCntPtr<DataSource> LoadFromRepository(WorkbookEditor &editor, ArchiveWorkbook &archive, const TPath &path)
{
    try {
        RefCntPtr<DataSource> dataSource = DataSourceParser::ParseFile(archive.OpenDocument(path));
        editor.AddDataSource(dataSource);
        editor.Commit();
        return dataSource;
    } catch (const CorvaneException &exception) {
        // Only a CorvaneException becomes null; other exceptions reach the caller.
        LogMessage(
            TLog::Warning, TString(u"The data source file cannot be loaded: ") + exception.GetConcatenatedMessages());
        return nullptr;
    }
}
