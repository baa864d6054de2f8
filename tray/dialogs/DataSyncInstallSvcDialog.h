#pragma once

#include "tray/dialogs/DialogFrame.h"

#include <memory>

class IDataSyncServiceDelegate;
class QPushButton;
class QShowEvent;

// Asks for the password of the user's own account, so that the sync engine can run as a service
// under it: to install the service or, after a failed logon, to update the password the installed
// service uses. The user name is shown and cannot be changed; OK hands the typed password to the
// delegate inside a SecureString and empties the field again, so that a refused password is typed
// anew. Run modally by its caller, once per attempt.
class DataSyncInstallSvcDialog : public DialogFrame
{
    Q_OBJECT

public:
    struct Form;

    static constexpr uint32_t kLogoPicture = 635824660;
    static constexpr uint32_t kInstallTitleText = 1299275500;
    static constexpr uint32_t kUpdateTitleText = 1354853656;
    static constexpr uint32_t kFooterText = 1537468466;

    DataSyncInstallSvcDialog(IDataSyncServiceDelegate *actionDelegate, bool updatePassword, QWidget *parent);
    ~DataSyncInstallSvcDialog() override;

    const Form &GetForm() const { return *m_ui; }
    QPushButton *GetOkButton() const { return m_okButton; }
    QPushButton *GetCancelButton() const { return m_cancelButton; }
    bool IsUpdatingPassword() const { return m_updatePassword; }

public Q_SLOTS:
    void OnBtnClicked_SignIn();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPushButton *m_okButton;
    QPushButton *m_cancelButton;
    std::unique_ptr<Form> m_ui;
    IDataSyncServiceDelegate *m_actionDelegate;
    bool m_updatePassword;
};
