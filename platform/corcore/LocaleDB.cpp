/*
 * Stores the given locale; the separators keep their defaults from the class.
 */
#include "platform/corcore/LocaleDB.h"

LocaleDB::LocaleDB(SpecialLocale locale) : m_locale(locale)
{ }
