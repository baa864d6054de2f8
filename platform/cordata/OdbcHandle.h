#pragma once

#include "platform/cordata/OdbcApi.h"

// Owns one ODBC handle and frees it through the interface that made it.
class OdbcHandle
{
public:
    OdbcHandle() = default;
    OdbcHandle(OdbcApi &api, SQLSMALLINT handleType, SQLHANDLE handle);
    ~OdbcHandle();
    OdbcHandle(OdbcHandle &&other) noexcept;
    OdbcHandle &operator=(OdbcHandle &&other) noexcept;
    OdbcHandle(const OdbcHandle &) = delete;
    OdbcHandle &operator=(const OdbcHandle &) = delete;

    // A new handle of the type under its parent (none for an environment). A failure throws a
    // DataSourceException (type 4) with the parent's diagnostics.
    static OdbcHandle Allocate(OdbcApi &api, SQLSMALLINT handleType, SQLHANDLE parent);

    SQLHANDLE Get() const { return m_handle; }
    SQLSMALLINT Type() const { return m_type; }
    OdbcApi *Api() const { return m_api; }
    explicit operator bool() const { return m_handle != SQL_NULL_HANDLE; }

    // Frees the handle now; the object is then empty.
    void Reset();

private:
    OdbcApi *m_api = nullptr;
    SQLSMALLINT m_type = 0;
    SQLHANDLE m_handle = SQL_NULL_HANDLE;
};
