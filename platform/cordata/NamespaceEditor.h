#pragma once

#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TString.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

class DataSource;

// Edits a namespace of data sources (a workbook's, or a temporary one): the validation and
// extract code adds the data sources it makes and finds them again by name.
class NamespaceEditor
{
public:
    virtual ~NamespaceEditor() = default;

    // A data source of the same name is replaced.
    virtual void AddDataSource(const RefCntPtr<DataSource> &dataSource) = 0;
    virtual bool RemoveDataSource(const TString &name) = 0;
    // Null when the namespace has no data source of that name.
    virtual RefCntPtr<DataSource> FindDataSource(const TString &name) const = 0;
    virtual std::vector<RefCntPtr<DataSource>> GetDataSources() const = 0;
};

// The smallest namespace editor: a name-keyed set of data sources in memory, for work outside a
// workbook (the protocol pool's, start-up's). Thread-safe.
class MinTempNamespaceEditor : public NamespaceEditor
{
public:
    MinTempNamespaceEditor();
    ~MinTempNamespaceEditor() override;

    void AddDataSource(const RefCntPtr<DataSource> &dataSource) override;
    bool RemoveDataSource(const TString &name) override;
    RefCntPtr<DataSource> FindDataSource(const TString &name) const override;
    std::vector<RefCntPtr<DataSource>> GetDataSources() const override;

private:
    mutable std::mutex m_mutex;
    std::map<TString, RefCntPtr<DataSource>> m_dataSources;
};

// A namespace editor over another one: what is added goes to the editor underneath, so a re-parse
// can replace a data source in the namespace it came from without owning that namespace.
class SimpleNamespaceEditor : public NamespaceEditor
{
public:
    explicit SimpleNamespaceEditor(NamespaceEditor &inner) : m_inner(inner) { }

    void AddDataSource(const RefCntPtr<DataSource> &dataSource) override;
    bool RemoveDataSource(const TString &name) override;
    RefCntPtr<DataSource> FindDataSource(const TString &name) const override;
    std::vector<RefCntPtr<DataSource>> GetDataSources() const override;

private:
    NamespaceEditor &m_inner;
};

// A new, empty namespace of data sources for work outside a workbook (writing a data source with
// the data sources it depends on, for one).
std::unique_ptr<NamespaceEditor> NamespaceFactory();
