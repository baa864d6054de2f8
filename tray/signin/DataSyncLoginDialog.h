#pragma once

#include "platform/corwidgets/TIcon.h"
#include "tray/dialogs/DialogFrame.h"

#include <memory>

class IDataSyncLoginDelegate;
class QLineEdit;
class QPushButton;

// The pop-up in which the user signs in with an e-mail address and a password. When the service
// signs its users in through a browser page, the dialog is never shown: ShowDialog hands the
// sign-in to the controller's browser sign-in instead (decided once, at construction). The typed
// password goes from the field into a SecureString and nowhere else.
class DataSyncLoginDialog : public DialogFrame
{
    Q_OBJECT

public:
    struct Form;

    // The text behind the string id, plain or (linked) as the product page's link.
    static QString GetLearnMoreText(bool linked);
    static const char kProductPageUrl[];

    DataSyncLoginDialog(IDataSyncLoginDelegate *loginDelegate, QWidget *parent);
    ~DataSyncLoginDialog() override;

    virtual void ShowDialog();

    bool UsesBrowserSignIn() const { return m_useBrowserSignIn; }
    const Form &GetForm() const { return *m_ui; }
    QPushButton *GetSignInButton() const { return m_signInButton; }
    QPushButton *GetCancelButton() const { return m_cancelButton; }

public Q_SLOTS:
    void OnBtnClicked_SignIn();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QPushButton *m_signInButton;
    QPushButton *m_cancelButton;
    std::unique_ptr<Form> m_ui;
    QAction *m_quitAction = nullptr;
    QAction *m_helpAction = nullptr;
    bool m_useBrowserSignIn = false;
};
