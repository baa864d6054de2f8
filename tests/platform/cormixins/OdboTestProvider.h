#pragma once

#include "platform/cormixins/OleDb.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A project-built OLE DB for OLAP provider over a cube held in memory: schema rowsets and MDX
// results are tables loaded from a fixture file (and edited by tests), restricted by the columns
// the restriction positions name, answered to any number of threads at once. It counts requests
// and can refuse a rowset, fail GetNextRows, hold commands on a latch and report a missing column.
namespace OdboTest {

struct Table
{
    std::vector<std::pair<TString, uint16_t>> columns;
    std::vector<std::vector<Com::Variant>> rows;

    // -1 when the table has no such column.
    int ColumnIndex(const TString &name) const;
    void RemoveColumn(const TString &name);
    void Set(size_t row, const TString &column, const Com::Variant &value);
};

struct Cube
{
    // By schema rowset name ("MDSCHEMA_LEVELS", "SAP_VARIABLES", "DBSCHEMA_CATALOGS").
    std::map<TString, Table> rowsets;
    // By MDX text.
    std::map<TString, Table> queries;

    // The fixture file (JSON) beside the tests; a malformed file fails the test that loads it.
    static Cube Load(const std::string &path);
};

// A gate a provider call waits at until the test opens it.
class Latch
{
public:
    void Open();
    // Blocks until opened.
    void Pass();
    // Waits until a caller is waiting at the gate.
    void WaitForWaiter();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_waiters = 0;
};

class Provider
{
public:
    explicit Provider(Cube cube);
    ~Provider();
    Provider(const Provider &) = delete;
    Provider &operator=(const Provider &) = delete;

    // Registers the provider in this process under the name until it goes.
    void Register(const TString &name);

    // The rowset is refused with E_FAIL.
    void RefuseRowset(const TString &schema, bool refuse = true);
    // The rowset is refused with E_FAIL unless the restriction at the position is given (a
    // request for the whole cube is refused, one per dimension answered); -1 lifts it.
    void RefuseUnrestricted(const TString &schema, int position);
    // The rowset's GetNextRows fails (E_FAIL) on its call number callNumber (1 = the first).
    void FailGetNextRows(const TString &schema, int callNumber);
    // Schema requests of the rowset, and commands, wait at the latch (null for none).
    void HoldRowset(const TString &schema, std::shared_ptr<Latch> latch);
    void HoldCommands(std::shared_ptr<Latch> latch);

    int RequestCount(const TString &schema) const;
    int CommandCount() const;
    // Row handles handed out and not released.
    int OutstandingRows() const;
    // Edits the cube; what a rowset already opened holds stays.
    template<typename Edit>
    void EditCube(Edit edit)
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        edit(m_state->cube);
    }

    struct State
    {
        mutable std::mutex mutex;
        Cube cube;
        std::map<TString, bool> refused;
        std::map<TString, int> refusedUnrestricted;
        std::map<TString, int> failGetNextRows;
        std::map<TString, std::shared_ptr<Latch>> heldRowsets;
        std::shared_ptr<Latch> heldCommands;
        std::map<TString, int> requests;
        int commands = 0;
        int outstandingRows = 0;
    };

private:
    std::shared_ptr<State> m_state;
    std::vector<TString> m_registered;
};

// The schema rowset's name the provider files it under; empty for one it does not know.
TString SchemaName(const OleDb::GUID &schema);

} // namespace OdboTest
