#pragma once

class VersionNumber;

// The data-server protocol version of this build: 1.3.0 when the protocol-1.3 feature is on, else
// 1.2.0. Fixed on the first call, which comes after start-up applied the feature flags, so that
// every reader (session, layered connection, channels) sees one value for the life of the process.
const VersionNumber &GetDataServerVersion();
