#pragma once

#include "platform/cordata/AttributeMap.h"
#include "platform/os/ComLite.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// The OLE DB interfaces the cube protocols use of a provider session: schema rowsets, MDX commands
// and rowsets read through accessors. Providers are objects registered in this process by name;
// no provider library is loaded.
namespace OleDb {

using Com::GUID;
using Com::HRESULT;
using HROW = uintptr_t;
using HACCESSOR = uintptr_t;
using DBSTATUS = uint32_t;

constexpr DBSTATUS DBSTATUS_S_OK = 0;
constexpr DBSTATUS DBSTATUS_E_BADACCESSOR = 1;
constexpr DBSTATUS DBSTATUS_E_CANTCONVERTVALUE = 2;
constexpr DBSTATUS DBSTATUS_S_ISNULL = 3;
constexpr DBSTATUS DBSTATUS_S_TRUNCATED = 4;
constexpr DBSTATUS DBSTATUS_E_DATAOVERFLOW = 6;

constexpr uint32_t DBPART_VALUE = 1;
constexpr uint32_t DBPART_LENGTH = 2;
constexpr uint32_t DBPART_STATUS = 4;

constexpr HRESULT DB_E_BADBINDINFO = static_cast<HRESULT>(0x80040E08);
constexpr HRESULT DB_E_BADACCESSORHANDLE = static_cast<HRESULT>(0x80040E00);
constexpr HRESULT DB_E_BADROWHANDLE = static_cast<HRESULT>(0x80040E04);
constexpr HRESULT DB_E_ERRORSOCCURRED = static_cast<HRESULT>(0x80040E21);
constexpr HRESULT DB_E_NOTABLE = static_cast<HRESULT>(0x80040E37);

// Where one column of a row goes in the consumer's row buffer. Offsets and lengths are in bytes;
// cbMaxLen bounds variable-length types (the wide string's terminator included).
struct DBBINDING
{
    size_t iOrdinal = 0;
    size_t obValue = 0;
    size_t obLength = 0;
    size_t obStatus = 0;
    uint32_t dwPart = DBPART_VALUE;
    size_t cbMaxLen = 0;
    uint16_t wType = 0;
};

struct DBCOLUMNINFO
{
    TString name;
    size_t ordinal = 0;
    uint16_t wType = 0;
};

class IColumnsInfo : public virtual Com::IUnknown
{
public:
    static const GUID IID;
    virtual HRESULT GetColumnInfo(std::vector<DBCOLUMNINFO> &columns) = 0;
};

class IAccessor : public virtual Com::IUnknown
{
public:
    static const GUID IID;
    // Every binding must lie within rowSize bytes (DB_E_BADBINDINFO otherwise).
    virtual HRESULT CreateAccessor(const DBBINDING *bindings, size_t count, size_t rowSize, HACCESSOR *accessor) = 0;
    virtual HRESULT ReleaseAccessor(HACCESSOR accessor) = 0;
};

class IRowset : public virtual Com::IUnknown
{
public:
    static const GUID IID;
    // Up to maxRows handles; S_OK or DB_S_ENDOFROWSET with *obtained set (0 at the end).
    virtual HRESULT GetNextRows(size_t maxRows, size_t *obtained, HROW *rows) = 0;
    // Writes the row into the buffer as the accessor binds it.
    virtual HRESULT GetData(HROW row, HACCESSOR accessor, void *data) = 0;
    virtual HRESULT ReleaseRows(size_t count, const HROW *rows) = 0;
};

class IDBSchemaRowset : public virtual Com::IUnknown
{
public:
    static const GUID IID;
    // Restrictions in the schema rowset's order; VT_EMPTY ones restrict nothing.
    virtual HRESULT GetRowset(const GUID &schema, size_t restrictionCount, const Com::VARIANT *restrictions,
        const GUID &iid, RefCntPtr<Com::IUnknown> &rowset) = 0;
};

class ICommandText : public virtual Com::IUnknown
{
public:
    static const GUID IID;
    virtual HRESULT SetCommandText(const TString &text) = 0;
    // The result as a flat rowset.
    virtual HRESULT Execute(const GUID &iid, RefCntPtr<Com::IUnknown> &rowset) = 0;
};

class IDBCreateCommand : public virtual Com::IUnknown
{
public:
    static const GUID IID;
    virtual HRESULT CreateCommand(const GUID &iid, RefCntPtr<Com::IUnknown> &command) = 0;
};

// Schema rowsets of OLE DB for OLAP and of OLE DB.
extern const GUID DBSCHEMA_CATALOGS;
extern const GUID MDSCHEMA_CUBES;
extern const GUID MDSCHEMA_DIMENSIONS;
extern const GUID MDSCHEMA_HIERARCHIES;
extern const GUID MDSCHEMA_LEVELS;
extern const GUID MDSCHEMA_MEASURES;
extern const GUID MDSCHEMA_PROPERTIES;
extern const GUID MDSCHEMA_MEMBERS;
extern const GUID MDSCHEMA_SETS;

// The sessions of providers registered in this process, by provider name (any case). A session
// factory gets the connection attributes and answers the session object or throws.
namespace Providers {
using SessionFactory = std::function<RefCntPtr<Com::IUnknown>(const AttributeMap &attributes)>;
void Register(const TString &name, SessionFactory factory);
void Unregister(const TString &name);
bool IsRegistered(const TString &name);
// Null when no provider of that name is registered.
RefCntPtr<Com::IUnknown> OpenSession(const TString &name, const AttributeMap &attributes);
} // namespace Providers

} // namespace OleDb
