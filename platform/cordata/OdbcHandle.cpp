/*
 * Ties an ODBC handle's life to one C++ object. Allocate makes the handle, moves pass it on and
 * leave the source empty, and Reset, which the destructor also runs, frees it at most once.
 */
#include "platform/cordata/OdbcHandle.h"

#include "platform/cordata/OdbcDiagnostics.h"

#include <utility>

namespace {

// No parent type exists for an environment, so 0 stands in.
SQLSMALLINT ParentType(SQLSMALLINT handleType)
{
    switch (handleType) {
    case SQL_HANDLE_DBC:
        return SQL_HANDLE_ENV;
    case SQL_HANDLE_STMT:
    case SQL_HANDLE_DESC:
        return SQL_HANDLE_DBC;
    default:
        return 0;
    }
}

} // namespace

OdbcHandle::OdbcHandle(OdbcApi &api, SQLSMALLINT handleType, SQLHANDLE handle)
    : m_api(&api), m_type(handleType), m_handle(handle)
{ }

OdbcHandle::~OdbcHandle()
{
    Reset();
}

OdbcHandle::OdbcHandle(OdbcHandle &&other) noexcept
    : m_api(other.m_api), m_type(other.m_type), m_handle(std::exchange(other.m_handle, nullptr))
{ }

OdbcHandle &OdbcHandle::operator=(OdbcHandle &&other) noexcept
{
    // Without this check a self-move would free the handle and then keep nothing.
    if (this != &other) {
        Reset();
        m_api = other.m_api;
        m_type = other.m_type;
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

OdbcHandle OdbcHandle::Allocate(OdbcApi &api, SQLSMALLINT handleType, SQLHANDLE parent)
{
    SQLHANDLE handle = SQL_NULL_HANDLE;
    const SQLRETURN result = api.AllocHandle(handleType, parent, &handle);
    // A failed allocation leaves no new handle to question, so the diagnostics are read from the
    // parent.
    if (!SQL_SUCCEEDED(result) || handle == SQL_NULL_HANDLE)
        OdbcDiagnostics::Throw(api, ParentType(handleType), parent,
            TString(u"The ODBC driver manager could not allocate a handle of type ") + TString::number(handleType) +
                u".",
            4);
    return OdbcHandle(api, handleType, handle);
}

void OdbcHandle::Reset()
{
    if (m_handle == SQL_NULL_HANDLE)
        return;
    // The member is emptied before FreeHandle runs, so a second Reset or the destructor finds
    // nothing left to free.
    m_api->FreeHandle(m_type, std::exchange(m_handle, nullptr));
}
