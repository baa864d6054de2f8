#pragma once

#include <QByteArray>

namespace CorTest {

// A data-stream frame's 4-byte big-endian length followed by whatever bytes a test gives, so that
// lengths no writer of ours makes (odd, beyond a limit, cut) can be sent.
inline QByteArray FrameLengthThen(quint32 length, const QByteArray &rest)
{
    QByteArray bytes(4, '\0');
    bytes[0] = char(length >> 24);
    bytes[1] = char(length >> 16);
    bytes[2] = char(length >> 8);
    bytes[3] = char(length);
    return bytes + rest;
}

} // namespace CorTest
