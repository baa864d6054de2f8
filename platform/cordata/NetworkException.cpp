/*
 * Passes the message to the base class and keeps the code.
 */
#include "platform/cordata/NetworkException.h"

NetworkException::NetworkException(const TString &message, int code) : CorvaneException(message), m_code(code)
{ }
