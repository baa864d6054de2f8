#pragma once

#include "tray/ipc/DataStreamFrames.h"

#include <QByteArray>
#include <QString>

#include <cstddef>

// The one message a starting instance writes to the running one: one data-stream frame
// (tray/ipc/DataStreamFrames.h).
namespace VizoRuze {

QByteArray EncodeSingleInstanceMessage(const QString &text);

// Collects one connection's bytes until the message is whole. Bytes may arrive in any pieces; a
// message longer than the cap is refused as soon as its length is known, without waiting for it.
class SingleInstanceFrameReader
{
public:
    // No sender of ours writes more than a URL: 64 KiB bounds what one connection can make us hold.
    static constexpr size_t kMaxMessageBytes = 64 * 1024;

    enum class State {
        NeedMore, // not whole yet
        Complete, // Text() holds the message
        Refused, // longer than the cap, or not a string (an odd byte count)
    };

    State Append(const QByteArray &bytes);
    State GetState() const { return m_state; }
    // The message once Complete (the null string for 0xFFFFFFFF).
    const QString &Text() const { return m_text; }
    size_t BufferedBytes() const { return m_frames.BufferedBytes(); }

private:
    DataStreamFrameReader m_frames{kMaxMessageBytes};
    QString m_text;
    State m_state = State::NeedMore;
};

} // namespace VizoRuze
