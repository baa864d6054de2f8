#pragma once

#include "platform/corsys/TPath.h"
#include "platform/corsys/TString.h"

#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class QWidget;

// The platform's file chooser: a non-native QFileDialog offering the file types of the choices
// given, opened at a starting path. A test installs a chooser of its own in place of the dialog.
class CorvaneFileDialog
{
public:
    // The file types a chooser offers; 0 (every file) closes each list.
    enum FileChoice : int32_t {
        kAllFiles = 0,
        kTextFiles = 2,
        kCommaSeparated = 3,
        kAccessDatabases = 9,
        kTabSeparated = 15,
        kExcelWorkbooks = 16,
        // Every Excel workbook, the legacy ones first: the first choice for a workbook.
        kExcelLegacyWorkbooks = 17,
        kExcelBinaryWorkbooks = 18,
        kDelimitedText = 24,
        kStatisticsFiles = 48,
        kJsonFiles = 57,
    };

    using Chooser = std::function<TPath(int32_t fileContext, const std::vector<int32_t> &choices,
        const TString &caption, const TPath &startPath, QWidget *parent)>;

    // The chosen file, or an empty path when the user cancelled.
    static TPath GetOpenFilePath(int32_t fileContext, const std::vector<int32_t> &choices, const TString &caption,
        const TPath &startPath, QWidget *parent);
    // The name filters the dialog offers for the choices, in their order; unknown numbers offer nothing.
    static QStringList NameFilters(const std::vector<int32_t> &choices);

    // Null puts the real dialog back.
    static void SetChooserForTesting(Chooser chooser);
};
