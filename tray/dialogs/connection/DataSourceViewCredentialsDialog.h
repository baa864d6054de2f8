/*
 * Declares the popup and the tabbed page that show a connection using Windows authentication. Each
 * keeps its widgets in a Form whose pointers setupUi fills, and each reaches the connection only
 * through a delegate it does not own. The popup runs its own test and closes itself, while the
 * page is driven from outside through IDataSourceConnWidget.
 */
#pragma once

#include "sync/config/DataConnectionID.h"
#include "tray/dialogs/DialogFrame.h"
#include "tray/dialogs/connection/IDataSourceConnWidget.h"

#include <QString>
#include <QWidget>

#include <memory>

class DataSourceConnActions;
class QDialogButtonBox;
class QFormLayout;
class QFrame;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// A connection that signs in with integrated Windows authentication has nothing to type: this
// names the data source and its database, says so, and tests with the stored credentials.
class DataSourceViewCredentialsDialog : public DialogFrame
{
    Q_OBJECT

public:
    // Plain pointers with no initial values: reading one before setupUi has run is undefined. The
    // widgets belong to their Qt parents, so destroying a Form frees none of them.
    struct Form
    {
        void setupUi(QDialog *dialog);

        QFrame *m_frame;
        QGroupBox *m_overallGroupBox;
        QWidget *layoutWidget2;
        QHBoxLayout *horizontalLayout;
        QLabel *m_title;
        QPushButton *m_quitButton;
        QGroupBox *m_contentBox;
        QWidget *layoutWidget;
        QFormLayout *formLayout;
        QLabel *m_lblDataSource;
        QLabel *m_DataSourceName;
        QLabel *m_lblDatabase;
        QLabel *m_DatabaseName;
        QLabel *m_lblUsesWindowsAuth;
        QGroupBox *m_buttonGroup;
        QHBoxLayout *horizontalLayout_2;
        // A label whose link starts the test; eventFilter compares against this pointer to follow
        // the mouse.
        QLabel *m_testConnectionButton;
        QDialogButtonBox *m_buttonBox;
    };

    DataSourceViewCredentialsDialog(const QString &dataSourceUri, const QString &dataSourceText,
        const QString &databaseText, DataSourceConnActions *delegate, QWidget *parent = nullptr);
    ~DataSourceViewCredentialsDialog() override;

    virtual void ShowDialog();
    // The Form is const but the widgets it points to are not, so a caller can still change them.
    const Form &GetForm() const { return *m_ui; }

public Q_SLOTS:
    void OnBtnClicked_SignIn();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void OnTestConnectionClicked();

    // Identifies the data source to the delegate; what the user sees is m_dataSourceText.
    QString m_dataSourceUri;
    QString m_dataSourceText;
    QString m_databaseText;
    std::unique_ptr<Form> m_ui;
    // Not owned and never deleted here, so it has to outlive the dialog.
    DataSourceConnActions *m_delegate;
};

// The same view as one page of the tabbed dialog; it stores nothing and tests with the map.
class DataSourceViewCredentialsWidget : public QWidget, public IDataSourceConnWidget
{
    Q_OBJECT

public:
    struct Form
    {
        void setupUi(QWidget *widget);

        QFrame *m_frame;
        QGroupBox *m_overallGroupBox;
        QGroupBox *m_contentBox;
        QVBoxLayout *verticalLayout;
        QLabel *m_lblConnDescription;
        QHBoxLayout *horizontalLayout;
        QLabel *m_lblDatabase;
        QLabel *m_databaseName;
        QLabel *m_lblUsesWindowsAuth;
    };

    DataSourceViewCredentialsWidget(const QString &dataSourceUri, const VizoRuze::DataConnectionID &connectionId,
        const TString &connectionTypeCaption, const QString &databaseText, DataSourceConnActions *delegate,
        QWidget *parent = nullptr);
    ~DataSourceViewCredentialsWidget() override;

    QWidget *AsQWidget() override { return this; }
    // Counts as stored although nothing was: the tabbed dialog's Save therefore accepts whenever
    // it holds such a page.
    bool ApplyChanges() override { return true; }
    bool TestConnection(const ConnectionCredentialsMap &credentials) override;
    bool CanTestConnection() override { return true; }
    // The credentials stored for the connection, new on every call.
    std::unique_ptr<VizoRuze::UserCredentials> GetTypedCredentials() override;
    // Makes the tabbed dialog call GetTypedCredentials for this page when any page is tested, not
    // just this one.
    bool ProvidesCredentials() override { return true; }

    const Form &GetForm() const { return *m_ui; }

private:
    QString m_dataSourceUri;
    // Selects one connection within the data source, since several may share the same uri.
    VizoRuze::DataConnectionID m_connectionId;
    QString m_databaseText;
    std::unique_ptr<Form> m_ui;
    DataSourceConnActions *m_delegate;
};
