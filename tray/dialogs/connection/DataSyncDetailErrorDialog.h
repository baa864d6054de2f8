#pragma once

#include "platform/corsys/TString.h"
#include "tray/dialogs/DialogFrame.h"

#include <memory>

class QGroupBox;
class QHBoxLayout;
class QPushButton;
class QTextBrowser;
class QUrl;
class QVBoxLayout;

// The whole text of a data source's last error in a small frameless box that closes when it loses
// activation. The text comes from databases and the service: a link in it opens in the browser only
// for http and https; any other scheme (a local file, this program's own custom address) is logged
// and ignored.
class DataSyncDetailErrorDialog : public DialogFrame
{
    Q_OBJECT

public:
    struct Form
    {
        void setupUi(QDialog *dialog);

        QFrame *m_frame;
        QGroupBox *m_overallGroupBox;
        QHBoxLayout *horizontalLayout_2;
        QGroupBox *m_contentBox;
        QHBoxLayout *horizontalLayout;
        QTextBrowser *m_errorMessage;
        QGroupBox *m_iconBox;
        QVBoxLayout *verticalLayout;
        QPushButton *m_quitButton;
    };

    // A null delegate raises.
    DataSyncDetailErrorDialog(
        IDataSyncLoginDelegate *loginDelegate, const TString &errorText, QWidget *parent = nullptr);
    ~DataSyncDetailErrorDialog() override;

    virtual void ShowDialog();
    const Form &GetForm() const { return *m_ui; }

    // Whether a clicked link of the text goes to the browser.
    static bool IsOpenableErrorLink(const QUrl &link);

public Q_SLOTS:
    void OnTryAgainClicked();

private:
    void OnLinkClicked(const QUrl &link);

    std::unique_ptr<Form> m_ui;
};
