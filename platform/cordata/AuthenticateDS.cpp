/*
 * Creates the process's one authenticator on first use, even when threads race.
 */
#include "platform/cordata/AuthenticateDS.h"

AuthenticateDS *AuthenticateDS::Singleton::Instance()
{
    static AuthenticateDS *const instance = new AuthenticateDS();
    return instance;
}
