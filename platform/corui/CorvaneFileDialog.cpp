/*
 * Asks the user for one existing file to open, offering name filters looked up from choice codes.
 * GetOpenFilePath passes the whole request to a chooser set through SetChooserForTesting, if there
 * is one; otherwise it runs Qt's dialog with the filters from NameFilters. An empty path means
 * that nothing was chosen.
 */
#include "platform/corui/CorvaneFileDialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {

struct FileChoiceFilter
{
    int32_t choice;
    const char *filter;
};

// A choice that heads a row of file types (text files, Excel workbooks) names every extension of
// its row: the chooser opens on the file in use under it, and lists nothing of another extension.
constexpr FileChoiceFilter kFileChoiceFilters[] = {
    {CorvaneFileDialog::kAllFiles, "All files (*)"},
    {CorvaneFileDialog::kTextFiles, "Text files (*.txt *.csv *.tsv *.tab)"},
    {CorvaneFileDialog::kCommaSeparated, "Comma-separated values (*.csv)"},
    {CorvaneFileDialog::kAccessDatabases, "Access databases (*.mdb *.accdb)"},
    {CorvaneFileDialog::kTabSeparated, "Tab-separated values (*.tsv *.tab)"},
    {CorvaneFileDialog::kExcelWorkbooks, "Excel 2007 and later workbooks (*.xlsx *.xlsm)"},
    {CorvaneFileDialog::kExcelLegacyWorkbooks, "Excel workbooks (*.xls *.xlsb *.xlsx *.xlsm)"},
    {CorvaneFileDialog::kExcelBinaryWorkbooks, "Excel binary workbooks (*.xlsb)"},
    {CorvaneFileDialog::kDelimitedText, "Delimited text (*.txt *.csv *.tsv *.tab)"},
    {CorvaneFileDialog::kStatisticsFiles, "Statistics files (*.sav *.sas7bdat *.rda *.rdata)"},
    {CorvaneFileDialog::kJsonFiles, "JSON files (*.json)"},
};

// Returns a reference so that SetChooserForTesting can assign the one stored chooser. It starts
// empty, which tests as false, and assigning an empty one brings the dialog back.
CorvaneFileDialog::Chooser &TestChooser()
{
    static CorvaneFileDialog::Chooser chooser;
    return chooser;
}

} // namespace

// Filters follow the order of the choices, not of the table, so the first known choice heads the
// dialog's list. A code that is not in the table adds nothing.
QStringList CorvaneFileDialog::NameFilters(const std::vector<int32_t> &choices)
{
    QStringList filters;
    for (const int32_t choice : choices) {
        for (const FileChoiceFilter &known : kFileChoiceFilters) {
            if (known.choice == choice)
                filters << QLatin1String(known.filter);
        }
    }
    return filters;
}

TPath CorvaneFileDialog::GetOpenFilePath(int32_t fileContext, const std::vector<int32_t> &choices,
    const TString &caption, const TPath &startPath, QWidget *parent)
{
    if (const Chooser &chooser = TestChooser())
        return chooser(fileContext, choices, caption, startPath, parent);
    QFileDialog dialog(parent, caption.toQString());
    dialog.setObjectName(QStringLiteral("CorvaneFileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(NameFilters(choices));
    if (!startPath.IsEmpty()) {
        const QFileInfo start(startPath.String().toQString());
        // The directory is set first because the bare file name is then selected within it:
        // /data/sales.csv opens /data with sales.csv selected.
        dialog.setDirectory(start.absolutePath());
        dialog.selectFile(start.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return TPath();
    return TPath(TString::fromQString(dialog.selectedFiles().front()));
}

void CorvaneFileDialog::SetChooserForTesting(Chooser chooser)
{
    TestChooser() = std::move(chooser);
}
