/*
 * Shows message boxes through one presenter shared by the whole process. Show packs its arguments
 * into a request and hands it to the presenter installed at that moment. SetPresenter swaps it,
 * and the built-in one blocks in a QMessageBox until it is answered.
 */
#include "platform/cordesktopui/TMessageBox.h"

#include <QApplication>

namespace {

class WidgetMessageBoxPresenter : public IMessageBoxPresenter
{
public:
    QMessageBox::StandardButton Present(const MessageBoxRequest &request) override
    {
        QMessageBox box(
            request.icon, QApplication::applicationName(), request.text.toQString(), request.buttons, request.parent);
        box.setObjectName(QStringLiteral("TMessageBox"));
        // With NoButton the choice of a default is left to QMessageBox.
        if (request.defaultButton != QMessageBox::NoButton)
            box.setDefaultButton(request.defaultButton);
        // Must come before exec, since Qt ignores a change of modality on a visible window.
        box.setWindowModality(request.modality);
        box.exec();
        return box.standardButton(box.clickedButton());
    }
};

// Returned by reference so that SetPresenter can assign through it; the default presenter is made
// on first use.
std::shared_ptr<IMessageBoxPresenter> &CurrentPresenter()
{
    static std::shared_ptr<IMessageBoxPresenter> presenter = std::make_shared<WidgetMessageBoxPresenter>();
    return presenter;
}

} // namespace

QMessageBox::StandardButton TMessageBox::Show(QWidget *parent, const TString &text, QMessageBox::Icon icon,
    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton, Qt::WindowModality modality)
{
    MessageBoxRequest request;
    request.parent = parent;
    request.text = text;
    request.icon = icon;
    request.buttons = buttons;
    request.defaultButton = defaultButton;
    request.modality = modality;
    // A presenter replaced while its box is up stays alive until the box is answered.
    const std::shared_ptr<IMessageBoxPresenter> presenter = CurrentPresenter();
    return presenter->Present(request);
}

void TMessageBox::SetPresenter(std::shared_ptr<IMessageBoxPresenter> presenter)
{
    CurrentPresenter() = presenter ? std::move(presenter) : std::make_shared<WidgetMessageBoxPresenter>();
}

std::shared_ptr<IMessageBoxPresenter> TMessageBox::GetPresenter()
{
    return CurrentPresenter();
}
