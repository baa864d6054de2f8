/*
 * Hands out one shared locale, built on the first call and reused afterwards.
 */
#include "platform/corcore/TLocale.h"

const TLocale &TLocale::GetISODefaultLocale()
{
    static const TLocale iso(u"en_US_POSIX");
    return iso;
}
