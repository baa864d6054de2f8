/*
 * Keeps data sources in a name-ordered map behind one mutex, and offers a wrapper that forwards
 * the same operations to another editor. Each map operation holds the lock only for its own
 * duration, so a find followed by an add is two steps and another thread may come between them.
 * The wrapper adds no lock and holds only a reference, so the editor underneath must outlive it.
 */
#include "platform/cordata/NamespaceEditor.h"

#include "platform/cordata/DataSource.h"

MinTempNamespaceEditor::MinTempNamespaceEditor() = default;
MinTempNamespaceEditor::~MinTempNamespaceEditor() = default;

void MinTempNamespaceEditor::AddDataSource(const RefCntPtr<DataSource> &dataSource)
{
    COR_CHECK(dataSource);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dataSources[dataSource->GetName()] = dataSource;
}

bool MinTempNamespaceEditor::RemoveDataSource(const TString &name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dataSources.erase(name) > 0;
}

RefCntPtr<DataSource> MinTempNamespaceEditor::FindDataSource(const TString &name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_dataSources.find(name);
    return found == m_dataSources.end() ? RefCntPtr<DataSource>() : found->second;
}

std::vector<RefCntPtr<DataSource>> MinTempNamespaceEditor::GetDataSources() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The list is filled under the lock and returned by value, so the caller can walk it while
    // other threads add or remove entries.
    std::vector<RefCntPtr<DataSource>> dataSources;
    for (const auto &entry : m_dataSources)
        dataSources.push_back(entry.second);
    return dataSources;
}

void SimpleNamespaceEditor::AddDataSource(const RefCntPtr<DataSource> &dataSource)
{
    m_inner.AddDataSource(dataSource);
}

bool SimpleNamespaceEditor::RemoveDataSource(const TString &name)
{
    return m_inner.RemoveDataSource(name);
}

RefCntPtr<DataSource> SimpleNamespaceEditor::FindDataSource(const TString &name) const
{
    return m_inner.FindDataSource(name);
}

std::vector<RefCntPtr<DataSource>> SimpleNamespaceEditor::GetDataSources() const
{
    return m_inner.GetDataSources();
}

std::unique_ptr<NamespaceEditor> NamespaceFactory()
{
    return std::make_unique<MinTempNamespaceEditor>();
}
