/*
 * Turns text into length-prefixed frames and arriving bytes back into text. Append adds to one
 * buffer, TakeFrame moves m_start past each whole frame, and DropTaken cuts off the passed bytes
 * once no further whole frame is there. Callers therefore loop on TakeFrame until it returns
 * false.
 */
#include "tray/ipc/DataStreamFrames.h"

#include <QDataStream>
#include <QIODevice>

namespace VizoRuze {

namespace {

// Stream version 15: the peers of every release read and write this one.
constexpr QDataStream::Version kFrameStreamVersion = QDataStream::Qt_5_2;
constexpr std::uint32_t kNullStringLength = 0xFFFFFFFFu;
constexpr int kFrameLengthBytes = 4;

} // namespace

QByteArray EncodeDataStreamFrame(const QString &text)
{
    QByteArray frame;
    QDataStream stream(&frame, QIODevice::WriteOnly);
    stream.setVersion(kFrameStreamVersion);
    stream << text;
    return frame;
}

void DataStreamFrameReader::Append(const QByteArray &bytes)
{
    if (!m_refused)
        m_buffer.append(bytes);
}

bool DataStreamFrameReader::TakeFrame(QString &text)
{
    if (m_refused)
        return false;
    const int available = m_buffer.size() - m_start;
    if (available < kFrameLengthBytes) {
        DropTaken();
        return false;
    }
    const auto *head = reinterpret_cast<const uchar *>(m_buffer.constData() + m_start);
    const std::uint32_t length =
        (std::uint32_t(head[0]) << 24) | (std::uint32_t(head[1]) << 16) | (std::uint32_t(head[2]) << 8) | head[3];
    // Tested before the limit: the marker is an odd number, so the next check would refuse a null
    // string.
    if (length == kNullStringLength) {
        m_start += kFrameLengthBytes;
        text = QString();
        return true;
    }
    if (length > m_maxFrameBytes || (length & 1) != 0) {
        m_refused = true;
        m_refusedLength = length;
        m_buffer.clear();
        m_start = 0;
        return false;
    }
    // The text is still incomplete. m_start stays on the length bytes, so the next call reads them
    // again.
    if (static_cast<std::uint32_t>(available - kFrameLengthBytes) < length) {
        DropTaken();
        return false;
    }
    const uchar *units = head + kFrameLengthBytes;
    const int unitCount = static_cast<int>(length / 2);
    text = QString(QLatin1String(""));
    text.resize(unitCount);
    QChar *out = text.data();
    for (int unitIndex = 0; unitIndex < unitCount; ++unitIndex)
        out[unitIndex] = QChar(static_cast<ushort>((units[2 * unitIndex] << 8) | units[2 * unitIndex + 1]));
    // For example, the bytes 00 00 00 04 00 48 00 69 give length 4 and two units, "Hi", and
    // m_start moves on by 8.
    m_start += kFrameLengthBytes + static_cast<int>(length);
    return true;
}

void DataStreamFrameReader::Reset()
{
    m_buffer.clear();
    m_start = 0;
    m_refused = false;
    m_refusedLength = 0;
}

void DataStreamFrameReader::DropTaken()
{
    // Once per batch of frames, so that taking n frames costs their bytes, not n times the buffer.
    if (m_start == 0)
        return;
    m_buffer.remove(0, m_start);
    m_start = 0;
}

} // namespace VizoRuze
