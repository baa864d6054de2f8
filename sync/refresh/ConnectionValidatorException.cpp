#include "sync/refresh/ConnectionValidatorException.h"

namespace VizoRuze {

// Builds both exceptions from the same message, the outer with 3, the embedded with 5.
ConnectionValidatorException::ConnectionValidatorException(const TString &message)
    : DataSourceException(message, 3), m_reported(message, 5)
{ }

ConnectionValidatorException::~ConnectionValidatorException() = default;

} // namespace VizoRuze
