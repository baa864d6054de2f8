#pragma once

#include "platform/corsys/TString.h"

#include <utility>
#include <vector>

// The windows of the sign-in controller: the sign-in and server-lost pop-ups it holds for its whole
// life, the boxes it shows and the sites dialog it runs during a sign-in. The tray's dialogs
// implement it; the controller's tests answer it from a script.
class SignInUi
{
public:
    using SiteList = std::vector<std::pair<TString, TString>>; // (URI, name)

    virtual ~SignInUi() = default;

    virtual void ShowLoginDialog() = 0;
    virtual bool IsLoginDialogVisible() const = 0;
    // Rejects the sign-in dialog (which reports itself dismissed).
    virtual void RejectLoginDialog() = 0;
    virtual void ShowServerLostDialog() = 0;
    // A critical box over the sign-in dialog (Ok, no default button, window-modal).
    virtual void ShowError(const TString &text) = 0;
    // A warning box without parent, before the sites are offered again.
    virtual void ShowWarning(const TString &text) = 0;
    // Runs the sites dialog modally with the site of that name preselected; true with the chosen
    // URI and name when it was accepted.
    virtual bool ChooseSite(
        const SiteList &sites, const TString &preselectedName, TString &siteUri, TString &siteName) = 0;
    // Rejects a running sites dialog from the event loop (queued); nothing when none runs.
    virtual void RejectSitesDialog() = 0;
    virtual bool IsSitesDialogRunning() const = 0;
};
