/*
 * Runs IsLoopbackHost over hosts cut out of whole addresses by QUrl, so that port, path and the
 * brackets of IPv6 are already gone when it sees them.
 */
#include "platform/corcore/LoopbackHost.h"

#include <gtest/gtest.h>

#include <QString>
#include <QUrl>

// The hosts as the callers have them, from QUrl::host of an address that may use plain http.
TEST(LoopbackHost, AcceptsOnlyHostsNamingThisComputer)
{
    const struct
    {
        const char *address;
        bool loopback;
    } cases[] = {
        {"http://localhost/", true},
        {"http://LocalHost:8080/x", true},
        {"http://127.0.0.1/", true},
        {"http://127.255.10.1:1/", true},
        {"http://[::1]:8080/", true},
        {"http://[0:0:0:0:0:0:0:1]/", true},
        {"http://localhost.example.com/", false},
        {"http://127.0.0.1.example.com/", false},
        {"http://mylocalhost/", false},
        {"http://example.com/", false},
        {"http://0.0.0.0/", false},
        {"http://[::]/", false},
        {"http://10.0.0.1/", false},
        {"http://128.0.0.1/", false},
        {"http://[::2]/", false},
        {"file:///etc/passwd", false},
    };
    for (const auto &row : cases) {
        const QString host = QUrl(QString::fromUtf8(row.address), QUrl::TolerantMode).host();
        EXPECT_EQ(IsLoopbackHost(host), row.loopback) << row.address << " host \"" << host.toStdString() << "\"";
    }
    // A null host is refused, like the empty one of the file address above.
    EXPECT_FALSE(IsLoopbackHost(QString()));
}
