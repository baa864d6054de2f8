/*
 * Turns a text into one frame and collects such a frame again from pieces.
 */
#include "tray/core/SingleInstanceMessage.h"

namespace VizoRuze {

QByteArray EncodeSingleInstanceMessage(const QString &text)
{
    return EncodeDataStreamFrame(text);
}

SingleInstanceFrameReader::State SingleInstanceFrameReader::Append(const QByteArray &bytes)
{
    // Complete and Refused are final: later bytes are dropped, so a reader serves one message.
    if (m_state != State::NeedMore)
        return m_state;
    m_frames.Append(bytes);
    QString text;
    if (m_frames.TakeFrame(text)) {
        m_text = text;
        m_state = State::Complete;
    } else if (m_frames.IsRefused()) {
        m_state = State::Refused;
    }
    return m_state;
}

} // namespace VizoRuze
