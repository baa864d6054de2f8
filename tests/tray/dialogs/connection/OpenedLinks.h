#pragma once

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

#include <string>
#include <vector>

namespace CorTest {

// Every address handed to the desktop for the schemes an error text might carry; nothing starts.
class OpenedLinks : public QObject
{
    Q_OBJECT

public:
    OpenedLinks()
    {
        for (const char *scheme : kLinkSchemes)
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "Open");
    }
    ~OpenedLinks() override
    {
        for (const char *scheme : kLinkSchemes)
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }

    std::vector<std::string> opened;

public Q_SLOTS:
    void Open(const QUrl &url) { opened.push_back(url.toString().toStdString()); }

private:
    static constexpr const char *kLinkSchemes[] = {"https", "http", "file", "corvane-online-sync", "javascript"};
};

} // namespace CorTest
