#pragma once

#include "platform/corcore/LanguageCode.h"
#include "platform/corsys/TString.h"

#include <QByteArray>

#include <cstddef>

// One of the platform's embedded resources by name, in the version for a language: the resource
// "<name>_<language>" (the ISO text, as "de_DE"), else "<name>_<language part>" ("de"), else the
// resource of the name alone. A resource that none of these names is invalid and holds no bytes.
// Programs and tests add resources under the prefix ":/corres/named" of Qt's resource system.
class TResource
{
public:
    TResource(const TString &name, const LanguageCode &language);

    bool IsValid() const { return m_valid; }
    const char *GetPtr() const { return m_bytes.constData(); }
    std::size_t size() const { return static_cast<std::size_t>(m_bytes.size()); }

private:
    bool m_valid = false;
    QByteArray m_bytes;
};
