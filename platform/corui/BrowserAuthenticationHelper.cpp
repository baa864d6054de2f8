/*
 * Runs the sign-in page as a dialog and turns what it sent into a user name and password.
 * GetCredentials passes on the values the base class collected, then wipes its own copy of the
 * password.
 */
#include "platform/corui/BrowserAuthenticationHelper.h"

#include "platform/corworkgroup/WorkgroupExceptions.h"

#include <algorithm>

BrowserAuthenticationHelper::BrowserAuthenticationHelper(const TString &title, const TString &displayName,
    QWidget *parent, int width, int height, const std::vector<TString> &certificateStoreNames)
    : WebAuthenticationWidget(parent, certificateStoreNames)
{
    setWindowTitle(title.toQString());
    setObjectName(displayName.toQString());
    resize(width > 0 ? width : 480, height > 0 ? height : 560);
}

BrowserAuthenticationHelper::~BrowserAuthenticationHelper() = default;

bool BrowserAuthenticationHelper::GetCredentials(
    const TString &serverUrl, const TString &, TString &userName, TString &password)
{
    const int result = RunPage(QUrl(serverUrl.toQString()));
    // Tested before the result, so a misdirected password raises the exception even when the
    // dialog was cancelled.
    if (SentElsewhere())
        throw AuthenticationException(TString(u"The sign-in page sent the password to another address."), 0);
    if (result != QDialog::Accepted || m_sentEmail.isEmpty())
        return false;
    userName = m_sentEmail;
    password = m_sentPassword;
    // Overwritten first because clear() only resets the length and leaves the characters in the
    // buffer.
    std::fill(m_sentPassword.begin(), m_sentPassword.end(), u'\0');
    m_sentPassword.clear();
    return true;
}
