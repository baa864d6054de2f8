#pragma once

#include "platform/cordata/ValidatingConnector.h"

// The validation SAP HANA, SAP BW, SQL Server and Sybase ASE run: the platform's
// (DataClassValidator::ValidateConnectionImpl). SAP HANA and SAP BW first defer their connect
// prompts when the process is a server. SAP HANA, SQL Server and Sybase ASE retry once when a
// connection that must impersonate the viewer fails with a DataSourceException of type 10 (the
// viewer's identity cannot be used), SAP HANA not under SAML client impersonation: a copy of the
// data source over a copy of the connection, workgroup authentication mode as-is, is validated and
// the data source given is returned, as stored sources and the service expect. The fallback is
// logged with the class and the failure's text (secrets scrubbed); an exception of the retry
// reaches the caller, and any other failure is raised unchanged.
namespace Connect::validators {

// The platform's validation the four run, replaced by a test (one that fails first, say); answers
// the one it replaces. Not for use while a validation runs.
ValidatingConnector::ValidationMethod SetBaseValidationForTesting(ValidatingConnector::ValidationMethod validation);

} // namespace Connect::validators
