#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// The frames the tray program's local sockets carry (the single-instance message, both service
// pipes): one QString in QDataStream's Qt 5.2 form, a 4-byte big-endian byte count (0xFFFFFFFF for
// the null string), then the text as UTF-16 big-endian. Both ends of each socket use these.
namespace VizoRuze {

QByteArray EncodeDataStreamFrame(const QString &text);

// One connection's bytes as they arrive, in any pieces: every frame that is whole is taken in order,
// a part stays buffered for the next bytes. A frame longer than the limit, or with an odd byte count
// (no UTF-16 text), refuses the stream as soon as its length is known: nothing more is read from it.
class DataStreamFrameReader
{
public:
    explicit DataStreamFrameReader(std::size_t maxFrameBytes) : m_maxFrameBytes(maxFrameBytes) { }

    // Ignored once the stream is refused.
    void Append(const QByteArray &bytes);
    // The next whole frame's text (the null string for 0xFFFFFFFF); false when none is whole yet,
    // or the stream was refused.
    bool TakeFrame(QString &text);
    bool IsRefused() const { return m_refused; }
    // The byte count that refused the stream.
    std::uint32_t GetRefusedLength() const { return m_refusedLength; }
    std::size_t BufferedBytes() const { return static_cast<std::size_t>(m_buffer.size() - m_start); }
    std::size_t GetMaxFrameBytes() const { return m_maxFrameBytes; }
    // Forgets what is buffered and a refusal: a new connection on the same socket.
    void Reset();

private:
    void DropTaken();

    std::size_t m_maxFrameBytes;
    QByteArray m_buffer;
    int m_start = 0; // the first byte not taken yet
    bool m_refused = false;
    std::uint32_t m_refusedLength = 0;
};

} // namespace VizoRuze
