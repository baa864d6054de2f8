/*
 * Constructs the exception by passing its message to CorvaneException, adding no state.
 */
#include "platform/cordatamodel/DOMException.h"

DOMException::DOMException(const TString &message) : CorvaneException(message)
{ }
