#pragma once

#include "fuzz/FuzzTarget.h"
#include "platform/corcore/Collation.h"

// What the locale targets check of the collation a server's locale setting gave.
namespace CorFuzz {

// A name of the platform's naming: 'L' and at least one more of upper-case letters, digits and '_'.
inline void CheckCollationName(const Collation &collation)
{
    const TString &name = collation.GetName();
    Check(name.size() >= 2 && name.front() == u'L', "a locale gave a collation outside the naming");
    for (const char16_t character : name) {
        const bool named =
            (character >= u'A' && character <= u'Z') || (character >= u'0' && character <= u'9') || character == u'_';
        Check(named, "a collation name holds a character outside the naming");
    }
}

} // namespace CorFuzz
