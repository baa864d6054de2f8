#pragma once

#include "platform/corsys/TString.h"

// The platform's interactive sign-in page: asks the user for a user name and password for a
// server (and site). The tray's page implements it.
class IWebAuthenticationDialog
{
public:
    virtual ~IWebAuthenticationDialog() = default;

    // False when the user cancelled; the outputs are then left as they were.
    virtual bool GetCredentials(
        const TString &serverUrl, const TString &site, TString &userName, TString &password) = 0;
};
