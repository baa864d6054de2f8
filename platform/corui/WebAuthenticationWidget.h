#pragma once

#include "platform/corsys/TString.h"

#include <QDialog>
#include <QSslConfiguration>
#include <QUrl>

#include <vector>

class QNetworkReply;
class QWebView;

// The platform's single sign-on page: a dialog around a web view that shows the service's sign-in
// page and ends when the page's password form has been sent to the service. Its network access
// trusts what the client's HTTP requests trust, with verification on and no TLS error ignored.
class WebAuthenticationWidget : public QDialog
{
    Q_OBJECT

public:
    // Where the service shows its page and where the page's form posts the password.
    static const char kSignOnPagePath[];
    static const char kPasswordPostMarker[];

    WebAuthenticationWidget(QWidget *parent, const std::vector<TString> &certificateStoreNames);
    ~WebAuthenticationWidget() override;

    QWebView *getWebView() const { return m_webView; }

    // True when the reply is the page's password post to the service: https, the service's host and
    // port, an address holding the post's marker. Only such a reply may hand over what the user
    // typed.
    static bool IsServicePasswordPost(const QUrl &replyUrl, const QUrl &serviceUrl);

Q_SIGNALS:
    // Every reply of the page's requests, once it has finished.
    void replyFinished(QNetworkReply *reply);

public Q_SLOTS:
    void cancel();

protected:
    // Loads the page of the service and runs the dialog until the password was sent (Accepted),
    // the user cancelled, or the page posted its password elsewhere (m_sentElsewhere).
    int RunPage(const QUrl &serviceUrl);

    const QUrl &ServiceUrl() const { return m_serviceUrl; }
    bool SentElsewhere() const { return m_sentElsewhere; }
    // Filled when the service accepted the post; wiped by the owner.
    TString m_sentEmail;
    TString m_sentPassword;

private:
    void OnReplyFinished(QNetworkReply *reply);

    QWebView *m_webView = nullptr;
    QUrl m_serviceUrl;
    bool m_sentElsewhere = false;
};
