#pragma once

#include "tray/dialogs/DialogFrame.h"

#include <memory>

class IDataSyncLoginDelegate;

// The pop-up next to the tray icon that tells the user the hosted service cannot be reached. It
// only informs: "try again" closes it, a click elsewhere rejects it, and its menu quits.
class DataSyncServerLostDialog : public DialogFrame
{
    Q_OBJECT

public:
    struct Form;

    DataSyncServerLostDialog(IDataSyncLoginDelegate *loginDelegate, QWidget *parent);
    ~DataSyncServerLostDialog() override;

    virtual void ShowDialog();

    const Form &GetForm() const { return *m_ui; }
    QAction *GetQuitAction() const { return m_quitAction; }

public Q_SLOTS:
    void OnTryAgainClicked();

private:
    std::unique_ptr<Form> m_ui;
    QMenu *m_headerMenu = nullptr;
    QAction *m_quitAction = nullptr;
};
