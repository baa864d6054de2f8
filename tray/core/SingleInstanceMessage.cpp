#include "tray/core/SingleInstanceMessage.h"

#include <QDataStream>
#include <QIODevice>

namespace VizoRuze {

namespace {

// Stream version 15: the peers of every release read and write this one.
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_5_2;
constexpr quint32 kNullStringLength = 0xFFFFFFFFu;
constexpr int kLengthBytes = 4;

} // namespace

QByteArray EncodeSingleInstanceMessage(const QString &text)
{
    QByteArray frame;
    QDataStream stream(&frame, QIODevice::WriteOnly);
    stream.setVersion(kStreamVersion);
    stream << text;
    return frame;
}

SingleInstanceFrameReader::State SingleInstanceFrameReader::Append(const QByteArray &bytes)
{
    if (m_state != State::NeedMore)
        return m_state;
    m_buffer.append(bytes);
    if (m_buffer.size() < kLengthBytes)
        return m_state;
    const auto *head = reinterpret_cast<const uchar *>(m_buffer.constData());
    const quint32 length = (quint32(head[0]) << 24) | (quint32(head[1]) << 16) | (quint32(head[2]) << 8) | head[3];
    if (length != kNullStringLength && (length > kMaxMessageBytes || (length & 1) != 0)) {
        m_buffer.clear();
        m_state = State::Refused;
        return m_state;
    }
    // The stream's transaction reads the string only once it is whole; a part leaves it unread.
    QDataStream stream(m_buffer);
    stream.setVersion(kStreamVersion);
    stream.startTransaction();
    QString text;
    stream >> text;
    if (!stream.commitTransaction())
        return m_state;
    m_text = text;
    m_buffer.clear();
    m_state = State::Complete;
    return m_state;
}

} // namespace VizoRuze
