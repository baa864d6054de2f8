#pragma once

#include "platform/corsys/TPath.h"
#include "sync/config/DataConnectionID.h"
#include "tray/dialogs/DialogFrame.h"
#include "tray/dialogs/connection/ConnDialogSupport.h"
#include "tray/dialogs/connection/IDataSourceConnWidget.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class DataSourceConnActions;
class QDialogButtonBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace VizoRuze {
struct DataSourceItem;
} // namespace VizoRuze

// The file a file-based data source reads: the path in use, a chooser for another, and Save,
// enabled once a file was chosen.
class DataSourceEditPathDialog : public DialogFrame
{
    Q_OBJECT

public:
    struct Form : ConnDialogSupport::DialogFormHead
    {
        void setupUi(QDialog *dialog);

        QGroupBox *m_selectionGroup;
        QWidget *widget;
        QHBoxLayout *m_dataFileLayout;
        QLabel *m_lblDataFile;
        QLineEdit *m_edtDataFile;
        QPushButton *m_btnSelectFile;
        QDialogButtonBox *m_buttonBox;
    };

    // The chooser's file context and the file types it offers for a path's extension (compared
    // exactly, without the dot); 0 closes every list.
    static constexpr int32_t kFileContext = 2;
    static std::vector<int32_t> FileChoicesFor(const TPath &path);

    DataSourceEditPathDialog(const VizoRuze::DataSourceItem *item, const TString &errorText,
        DataSourceConnActions *delegate, QWidget *parent = nullptr);
    ~DataSourceEditPathDialog() override;

    QSize sizeHint() const override;
    virtual void ShowDialog();
    const Form &GetForm() const { return *m_ui; }
    const TString &GetCurrentPath() const { return m_currentPath; }

public Q_SLOTS:
    void OnBtnClicked_SaveFile();
    void OnBtnClicked_SelectFile();

private:
    void CollapseStatusArea();

    const VizoRuze::DataSourceItem *m_item;
    TString m_currentPath;
    TString m_newPath;
    std::unique_ptr<Form> m_ui;
    DataSourceConnActions *m_delegate;
};

// The same choice as one page of the tabbed dialog, for one file-based connection.
class DataSourceEditPathWidget : public QWidget, public IDataSourceConnWidget
{
    Q_OBJECT

public:
    struct Form : ConnDialogSupport::PageFormHead
    {
        void setupUi(QWidget *widget);

        QLabel *m_lblDataFile;
        QGroupBox *m_selectionGroup;
        QHBoxLayout *horizontalLayout;
        QLineEdit *m_edtDataFile;
        QPushButton *m_btnSelectFile;
    };

    DataSourceEditPathWidget(const TString &dataSourceUri, const VizoRuze::DataConnectionID &connectionId,
        const TString &connectionTypeCaption, const TString &currentPath, const TString &errorText,
        DataSourceConnActions *delegate, QWidget *parent = nullptr);
    ~DataSourceEditPathWidget() override;

    Q_INVOKABLE QWidget *AsQWidget() override { return this; }
    bool ApplyChanges() override;
    bool TestConnection(const ConnectionCredentialsMap &) override { return false; }
    bool CanTestConnection() override { return false; }
    // A file page has no credentials: asking is a programming error.
    std::unique_ptr<VizoRuze::UserCredentials> GetTypedCredentials() override;
    bool ProvidesCredentials() override { return false; }

    QSize sizeHint() const override;
    const Form &GetForm() const { return *m_ui; }
    const TString &GetSelectedPath() const { return m_selectedPath; }

public Q_SLOTS:
    void OnBtnClicked_SelectFile();

private:
    TString m_dataSourceUri;
    VizoRuze::DataConnectionID m_connectionId;
    TString m_initialPath;
    TString m_selectedPath;
    std::unique_ptr<Form> m_ui;
    DataSourceConnActions *m_delegate;
};
