/*
 * Keeps the single installed host pointer; Install replaces it and deletes nothing.
 */
#include "tray/dialogs/TrayWindowHost.h"

namespace {

TrayWindowHost *s_trayWindowHost = nullptr;

} // namespace

void TrayWindowHost::Install(TrayWindowHost *host)
{
    s_trayWindowHost = host;
}

TrayWindowHost *TrayWindowHost::Get()
{
    return s_trayWindowHost;
}
