#pragma once

#include "platform/corwidgets/TIcon.h"
#include "sync/config/DataConnectionID.h"
#include "tray/dialogs/DialogFrame.h"
#include "tray/dialogs/connection/ConnDialogSupport.h"
#include "tray/dialogs/connection/IDataSourceConnWidget.h"

#include <QString>
#include <QWidget>

#include <memory>

class DataSourceConnActions;
class QDialogButtonBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;

namespace VizoRuze {
struct DataSourceItem;
} // namespace VizoRuze

// The database user name and password of a data source edited as a whole (or of a federated
// data source's first connection): pre-filled from secure storage, stored on Save, tested with what
// the fields hold.
class DataSourceCredentialsDialog : public DialogFrame
{
    Q_OBJECT

public:
    struct Form : ConnDialogSupport::DialogFormHead
    {
        void setupUi(QDialog *dialog);

        QGridLayout *gridLayout;
        QLabel *m_lblDataSource;
        QLabel *m_DataSourceName;
        QLabel *m_lblDatabase;
        QLabel *m_DatabaseName;
        QLabel *m_lblUsername;
        QLineEdit *m_edtUsername;
        QLabel *m_lblPassword;
        QLineEdit *m_edtPassword;
        QGroupBox *m_buttonGroup;
        QHBoxLayout *horizontalLayout_2;
        QLabel *m_testConnectionButton;
        QDialogButtonBox *m_buttonBox;
    };

    // The item stays the caller's and must outlive the dialog; a null delegate raises.
    DataSourceCredentialsDialog(const VizoRuze::DataSourceItem *item, const TString &errorText,
        DataSourceConnActions *delegate, QWidget *parent = nullptr);
    ~DataSourceCredentialsDialog() override;

    virtual void ShowDialog();
    const Form &GetForm() const { return *m_ui; }

public Q_SLOTS:
    void OnBtnClicked_SignIn();
    void OnTestConnectionClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The band, the content below it and the dialog that much taller.
    void GrowStatusArea(int growth);
    void CollapseStatusArea();

    const VizoRuze::DataSourceItem *m_item;
    std::unique_ptr<Form> m_ui;
    DataSourceConnActions *m_delegate;
    TIcon m_closeIcon;
    TIcon m_closeHoverIcon;
};

// The same fields as one page of the tabbed dialog, for one connection.
class DataSourceCredentialsWidget : public QWidget, public IDataSourceConnWidget
{
    Q_OBJECT

public:
    struct Form : ConnDialogSupport::PageFormHead
    {
        void setupUi(QWidget *widget);

        QGridLayout *gridLayout;
        QLabel *m_lblDatabase;
        QLabel *m_databaseName;
        QLabel *m_lblUsername;
        QLineEdit *m_edtUsername;
        QLabel *m_lblPassword;
        QLineEdit *m_edtPassword;
    };

    DataSourceCredentialsWidget(const QString &dataSourceUri, const VizoRuze::DataConnectionID &connectionId,
        const QString &connectionTypeCaption, const QString &databaseName, const TString &errorText,
        DataSourceConnActions *delegate, QWidget *parent = nullptr);
    ~DataSourceCredentialsWidget() override;

    QWidget *AsQWidget() override { return this; }
    bool ApplyChanges() override;
    bool TestConnection(const ConnectionCredentialsMap &credentials) override;
    bool CanTestConnection() override { return true; }
    std::unique_ptr<VizoRuze::UserCredentials> GetTypedCredentials() override;
    bool ProvidesCredentials() override { return true; }

    const Form &GetForm() const { return *m_ui; }

private:
    QString m_dataSourceUri;
    VizoRuze::DataConnectionID m_connectionId;
    QString m_databaseName;
    std::unique_ptr<Form> m_ui;
    DataSourceConnActions *m_delegate;
};
