/*
 * Defines the identifiers of the interfaces and schema rowsets, and keeps the process-wide
 * registry that turns a provider name into a session. The registry functions share one table
 * behind one mutex, keyed by the lower-cased name. A name opens a session only after a factory was
 * registered under it; OpenSession copies that factory under the lock and runs it outside.
 */
#include "platform/cormixins/OleDb.h"

#include <map>
#include <mutex>

namespace OleDb {

namespace {

constexpr GUID OleDbInterface(uint32_t data1)
{
    return GUID{data1, 0x2a1c, 0x11ce, {0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d}};
}

constexpr GUID SchemaRowset(uint32_t data1)
{
    return GUID{data1, 0x5cf3, 0x11ce, {0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d}};
}

struct ProviderTable
{
    std::mutex mutex;
    std::map<TString, Providers::SessionFactory> factories;
};

ProviderTable &Table()
{
    // Built on first use, so a registration made from another unit's static initialiser finds a
    // finished table.
    static ProviderTable table;
    return table;
}

} // namespace

const GUID IColumnsInfo::IID = OleDbInterface(0x0c733a11);
const GUID IAccessor::IID = OleDbInterface(0x0c733a8c);
const GUID IRowset::IID = OleDbInterface(0x0c733a7c);
const GUID IDBSchemaRowset::IID = OleDbInterface(0x0c733a7b);
const GUID ICommandText::IID = OleDbInterface(0x0c733a27);
const GUID IDBCreateCommand::IID = OleDbInterface(0x0c733a1d);

const GUID DBSCHEMA_CATALOGS = SchemaRowset(0xc8b52211);
const GUID MDSCHEMA_CUBES = SchemaRowset(0xc8b522d8);
const GUID MDSCHEMA_DIMENSIONS = SchemaRowset(0xc8b522d9);
const GUID MDSCHEMA_HIERARCHIES = SchemaRowset(0xc8b522da);
const GUID MDSCHEMA_LEVELS = SchemaRowset(0xc8b522db);
const GUID MDSCHEMA_MEASURES = SchemaRowset(0xc8b522dc);
const GUID MDSCHEMA_PROPERTIES = SchemaRowset(0xc8b522dd);
const GUID MDSCHEMA_MEMBERS = SchemaRowset(0xc8b522de);
// Differs from the other schema GUIDs in more than the first field, so SchemaRowset cannot build
// it.
const GUID MDSCHEMA_SETS = GUID{0xa07ccd0b, 0x8148, 0x11d0, {0x87, 0xbb, 0x00, 0xc0, 0x4f, 0xc3, 0x39, 0x42}};

namespace Providers {

void Register(const TString &name, SessionFactory factory)
{
    ProviderTable &table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    // Assignment replaces a factory already held under the name, whatever case it was registered
    // in.
    table.factories[name.toLower()] = std::move(factory);
}

void Unregister(const TString &name)
{
    ProviderTable &table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    table.factories.erase(name.toLower());
}

bool IsRegistered(const TString &name)
{
    ProviderTable &table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    return table.factories.count(name.toLower()) != 0;
}

RefCntPtr<Com::IUnknown> OpenSession(const TString &name, const AttributeMap &attributes)
{
    SessionFactory factory;
    {
        ProviderTable &table = Table();
        std::lock_guard<std::mutex> lock(table.mutex);
        auto found = table.factories.find(name.toLower());
        if (found == table.factories.end())
            return nullptr;
        // The copy lets the factory run unlocked: std::mutex is not recursive, so a factory that
        // called back into the registry under the lock would deadlock. It also stays usable if the
        // name is unregistered meanwhile.
        factory = found->second;
    }
    return factory(attributes);
}

} // namespace Providers

} // namespace OleDb
