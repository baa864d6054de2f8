#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <chrono>
#include <functional>

namespace CorTest {

// While it lives, hands the first modal message box that appears to the callback (which answers
// it), looking every 50 ms; a box still open after the give-up time is closed, so that a box the
// callback never answers cannot hold the test for ever.
class ModalBoxWatcher
{
public:
    explicit ModalBoxWatcher(
        std::function<void(QMessageBox *box)> onShown, std::chrono::milliseconds giveUpAfter = std::chrono::seconds(20))
        : m_onShown(std::move(onShown))
    {
        m_poll.setInterval(50);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            m_poll.stop();
            m_onShown(box);
        });
        m_poll.start();
        m_giveUp.setSingleShot(true);
        QObject::connect(&m_giveUp, &QTimer::timeout, [] {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        });
        m_giveUp.start(giveUpAfter);
    }

private:
    std::function<void(QMessageBox *)> m_onShown;
    QTimer m_poll;
    QTimer m_giveUp;
};

} // namespace CorTest
