#pragma once

#include "platform/corsys/TString.h"

#include <vector>

class QSslConfiguration;

// What the client's HTTP requests trust, for Qt's sockets and pages: the system's roots and the
// "Root" certificate store among the named ones, peer verification on. Qt makes every CA
// certificate it is given an anchor, so the other stores' intermediates cannot be given here
// without trusting them; "Root" alone is.
QSslConfiguration MakeTrustedSslConfiguration(const std::vector<TString> &certificateStoreNames);
