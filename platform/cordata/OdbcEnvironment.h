#pragma once

#include "platform/cordata/OdbcHandle.h"

#include <mutex>

// An ODBC environment (ODBC 3 behaviour). The process uses one, made on first use; tests make
// their own over a fake interface.
class OdbcEnvironment
{
public:
    explicit OdbcEnvironment(OdbcApi &api);
    OdbcEnvironment(const OdbcEnvironment &) = delete;
    OdbcEnvironment &operator=(const OdbcEnvironment &) = delete;

    // The process's environment over the unixODBC driver manager.
    static OdbcEnvironment &Process();

    OdbcApi &Api() const { return *m_handle.Api(); }
    SQLHENV Handle() const { return m_handle.Get(); }

    // A new connection handle of this environment.
    OdbcHandle NewConnection() const;

    // Driver and data-source listing walks a cursor kept in the environment: one walk at a time.
    std::mutex &ListingMutex() const { return m_listingMutex; }

private:
    OdbcHandle m_handle;
    mutable std::mutex m_listingMutex;
};
