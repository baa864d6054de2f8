/*
 * Builds the cancel exception, handing its base the message and true.
 */
#include "platform/cordata/QueryCancelledException.h"

QueryCancelledException::QueryCancelledException(const TString &message) : CorvaneCancelException(message, true)
{ }
