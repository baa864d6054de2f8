#include "platform/corsys/TUrl.h"

TUrl::TUrl(const TString &text) : m_url(text.toQString(), QUrl::TolerantMode)
{ }

bool TUrl::IsValid() const
{
    // A host the parser could not read leaves the authority's host empty, and the URL "valid".
    return m_url.isValid() && !m_url.scheme().isEmpty() && !m_url.host().isEmpty();
}

void TUrl::SetPort(int port)
{
    m_url.setPort(port);
}

TString TUrl::ToString() const
{
    return TString::fromQString(m_url.toString(QUrl::FullyEncoded));
}
