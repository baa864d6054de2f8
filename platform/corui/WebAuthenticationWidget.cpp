/*
 * Shows the service's sign-in page in a web view and, once the service has accepted the page's
 * password post, reads the email and password back from its fields. RunPage loads the page and
 * blocks in exec(). Meanwhile requests pass through a network access that filters them by scheme,
 * and finished replies reach OnReplyFinished, which accepts, rejects or leaves the dialog open.
 * Replies are judged against m_serviceUrl, so it is set before the load.
 */
#include "platform/corui/WebAuthenticationWidget.h"

#include "platform/corcore/LoopbackHost.h"
#include "platform/corcore/TSslTrust.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QVBoxLayout>
#include <QWebElement>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

#include <algorithm>

namespace {

// Every request of the page: https with the client's trust, plain http only to this machine (the
// tests' servers); anything else is never sent.
class PageNetworkAccess : public QNetworkAccessManager
{
public:
    PageNetworkAccess(QObject *parent, QSslConfiguration trust) : QNetworkAccessManager(parent), m_trust(trust) { }

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *body) override
    {
        // The request comes in const, so address and TLS settings are changed on a copy.
        QNetworkRequest trusted(request);
        const QUrl url = request.url();
        const bool allowed = url.scheme() == QStringLiteral("https") ||
            (url.scheme() == QStringLiteral("http") && IsLoopbackHost(url.host())) ||
            url.scheme() == QStringLiteral("data") || url.scheme() == QStringLiteral("about");
        // A reply object has to be returned in any case, so a refused address is replaced by a
        // blank page.
        if (!allowed)
            trusted.setUrl(QUrl(QStringLiteral("about:blank")));
        if (url.scheme() == QStringLiteral("https"))
            trusted.setSslConfiguration(m_trust);
        return QNetworkAccessManager::createRequest(operation, trusted, body);
    }

private:
    QSslConfiguration m_trust;
};

void Wipe(TString &text)
{
    // Overwritten first, because clearing a string need not erase its characters from memory.
    std::fill(text.begin(), text.end(), u'\0');
    text.clear();
}

} // namespace

const char WebAuthenticationWidget::kSignOnPagePath[] = "/platform/sso/signin";
const char WebAuthenticationWidget::kPasswordPostMarker[] = "sendPassword";

WebAuthenticationWidget::WebAuthenticationWidget(QWidget *parent, const std::vector<TString> &certificateStoreNames)
    : QDialog(parent)
{
    m_webView = new QWebView(this);
    // The view owns the network access. It is installed before any load, so the first request is
    // already filtered.
    auto *access = new PageNetworkAccess(m_webView, MakeTrustedSslConfiguration(certificateStoreNames));
    m_webView->page()->setNetworkAccessManager(access);
    // A TLS error fails the request: nothing is ever ignored here.
    connect(access, &QNetworkAccessManager::finished, this, &WebAuthenticationWidget::OnReplyFinished);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_webView);
}

WebAuthenticationWidget::~WebAuthenticationWidget()
{
    Wipe(m_sentEmail);
    Wipe(m_sentPassword);
}

bool WebAuthenticationWidget::IsServicePasswordPost(const QUrl &replyUrl, const QUrl &serviceUrl)
{
    // The marker may stand anywhere in the address, and its case counts. A missing port counts as
    // 443, so an address without a port matches one with :443 but not one with :8443.
    return replyUrl.toString().contains(QLatin1String(kPasswordPostMarker)) &&
        replyUrl.scheme() == QStringLiteral("https") && serviceUrl.scheme() == QStringLiteral("https") &&
        replyUrl.host().compare(serviceUrl.host(), Qt::CaseInsensitive) == 0 &&
        replyUrl.port(443) == serviceUrl.port(443);
}

void WebAuthenticationWidget::cancel()
{
    reject();
}

int WebAuthenticationWidget::RunPage(const QUrl &serviceUrl)
{
    m_serviceUrl = serviceUrl;
    // Reset for each run, so an earlier run's result is not reported again.
    m_sentElsewhere = false;
    QUrl page = serviceUrl;
    QString path = serviceUrl.path();
    // A path of "/pod//" becomes "/pod", and a bare "/" becomes empty, so the page path is joined
    // with exactly one slash.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    page.setPath(path + QLatin1String(kSignOnPagePath));
    page.setQuery(QString());
    m_webView->load(page);
    return exec();
}

void WebAuthenticationWidget::OnReplyFinished(QNetworkReply *reply)
{
    Q_EMIT replyFinished(reply);
    if (!reply || !reply->url().toString().contains(QLatin1String(kPasswordPostMarker)))
        return;
    if (!IsServicePasswordPost(reply->url(), m_serviceUrl)) {
        // The form sent what the user typed elsewhere: nothing of it is used.
        m_sentElsewhere = true;
        // The result code is the same as for a cancel; SentElsewhere() tells the two apart.
        reject();
        return;
    }
    // Without an HTTP status this is 0 and the reply is not accepted. A redirect such as 302 is no
    // network error, hence the separate range test.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299)
        return; // the service's page tells the user what went wrong
    QWebFrame *frame = m_webView->page()->currentFrame();
    if (!frame)
        return;
    // The dialog may run more than once, so values of an earlier run are wiped before they are
    // replaced.
    Wipe(m_sentEmail);
    Wipe(m_sentPassword);
    // Read while the page still holds the form; a field that is not found gives empty text.
    m_sentEmail = TString::fromQString(frame->findFirstElement(QStringLiteral("input#email"))
                                           .evaluateJavaScript(QStringLiteral("this.value"))
                                           .toString());
    m_sentPassword = TString::fromQString(frame->findFirstElement(QStringLiteral("input#password"))
                                              .evaluateJavaScript(QStringLiteral("this.value"))
                                              .toString());
    accept();
}
