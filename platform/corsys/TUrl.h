#pragma once

#include "platform/corsys/TString.h"

#include <QUrl>

// A URL read from a text (leniently, as a user types one) and written back fully encoded: blanks,
// braces and other characters a URL may not hold as they stand become %XX, so that the text is
// one value wherever it is put.
class TUrl
{
public:
    explicit TUrl(const TString &text);

    // A URL with a scheme and, where it names an authority, a host.
    bool IsValid() const;
    void SetPort(int port);
    TString ToString() const;

private:
    QUrl m_url;
};
