/*
 * Swaps a recording presenter into TMessageBox while the recorder lives. The constructor keeps the
 * presenter it finds and the destructor puts that one back, so nested recorders must end in
 * reverse order. Each request goes through Present, which stores it and picks the answer from
 * state the recorder also reaches.
 */
#include "tests/support/MessageBoxRecorder.h"

namespace CorTest {

class MessageBoxRecorder::Presenter : public IMessageBoxPresenter
{
public:
    QMessageBox::StandardButton Present(const MessageBoxRequest &request) override
    {
        requests.push_back(request);
        if (!answers.empty()) {
            const QMessageBox::StandardButton answer = answers.front();
            answers.pop_front();
            return answer;
        }
        if (request.defaultButton != QMessageBox::NoButton)
            return request.defaultButton;
        // Tries the bits from lowest to highest: buttons 0x4400 give 0x400. Shifting out the top
        // bit leaves 0, which ends the loop.
        for (unsigned bit = 1; bit != 0; bit <<= 1) {
            if (request.buttons & static_cast<QMessageBox::StandardButton>(bit))
                return static_cast<QMessageBox::StandardButton>(bit);
        }
        return QMessageBox::NoButton;
    }

    std::vector<MessageBoxRequest> requests;
    std::deque<QMessageBox::StandardButton> answers;
};

MessageBoxRecorder::MessageBoxRecorder()
    : m_presenter(std::make_shared<Presenter>()), m_previous(TMessageBox::GetPresenter())
{
    TMessageBox::SetPresenter(m_presenter);
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    TMessageBox::SetPresenter(m_previous);
}

void MessageBoxRecorder::AnswerNextWith(QMessageBox::StandardButton button)
{
    m_presenter->answers.push_back(button);
}

const std::vector<MessageBoxRequest> &MessageBoxRecorder::Requests() const
{
    return m_presenter->requests;
}

} // namespace CorTest
