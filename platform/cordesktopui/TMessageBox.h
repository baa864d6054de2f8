#pragma once

#include "platform/corsys/TString.h"

#include <QMessageBox>

#include <memory>

// What a message box is asked to show.
struct MessageBoxRequest
{
    QWidget *parent = nullptr;
    TString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    Qt::WindowModality modality = Qt::WindowModal;
};

// Shows a message box and answers with the button the user chose. The default presenter shows a
// real QMessageBox and waits for it; a test installs its own to record the boxes and answer them.
class IMessageBoxPresenter
{
public:
    virtual ~IMessageBoxPresenter() = default;
    virtual QMessageBox::StandardButton Present(const MessageBoxRequest &request) = 0;
};

class TMessageBox
{
public:
    // The message box of the programs: the text with an icon and buttons, titled with the
    // application's name. Returns the button chosen (the escape button's when the box is closed).
    static QMessageBox::StandardButton Show(QWidget *parent, const TString &text, QMessageBox::Icon icon,
        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
        Qt::WindowModality modality = Qt::WindowModal);

    // Null puts the default presenter back. Only the GUI thread shows boxes.
    static void SetPresenter(std::shared_ptr<IMessageBoxPresenter> presenter);
    static std::shared_ptr<IMessageBoxPresenter> GetPresenter();
};
