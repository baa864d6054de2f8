#pragma once

#include "platform/cordesktopui/TMessageBox.h"

#include <deque>
#include <memory>
#include <vector>

// Records every message box the code under test asks for and answers it, in place of a real box,
// for as long as the object lives (the presenter it replaced comes back after). Answers come from
// the queue AnswerNextWith fills; with the queue empty a box is answered as the Enter key would:
// its default button, else the lowest of its buttons.
namespace CorTest {

class MessageBoxRecorder
{
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder &) = delete;
    MessageBoxRecorder &operator=(const MessageBoxRecorder &) = delete;

    void AnswerNextWith(QMessageBox::StandardButton button);
    const std::vector<MessageBoxRequest> &Requests() const;

private:
    class Presenter;
    std::shared_ptr<Presenter> m_presenter;
    std::shared_ptr<IMessageBoxPresenter> m_previous;
};

} // namespace CorTest
