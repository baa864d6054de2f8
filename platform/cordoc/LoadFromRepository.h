#pragma once

#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TPath.h"

#include <memory>

class ArchiveFile;
class DataSource;
class WorkbookEditor;

// Where a workbook's documents are read from: a plain data source document, or a package that
// holds one (unpacked into a private temporary folder that goes with the object).
class ArchiveWorkbook
{
public:
    ArchiveWorkbook();
    ~ArchiveWorkbook();
    ArchiveWorkbook(const ArchiveWorkbook &) = delete;
    ArchiveWorkbook &operator=(const ArchiveWorkbook &) = delete;

    // The document to parse for the file at path (the file itself, or the package's document).
    TPath OpenDocument(const TPath &path);

private:
    std::unique_ptr<ArchiveFile> m_archive;
};

// Reads the data source of the definition file at path into the editor's workbook (committed) and
// returns it; a file that holds no usable data source answers null (the reason is logged).
RefCntPtr<DataSource> LoadFromRepository(WorkbookEditor &editor, ArchiveWorkbook &archive, const TPath &path);
