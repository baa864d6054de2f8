#pragma once

#include "platform/corsys/TString.h"

namespace VizoRuze {

// Names one connection of a data source definition. Equality and order use the name alone; the
// caption is carried for display.
class DataConnectionID
{
public:
    DataConnectionID() = default;
    DataConnectionID(const TString &name, const TString &caption) : m_name(name), m_caption(caption) { }
    DataConnectionID(const DataConnectionID &) = default;
    DataConnectionID &operator=(const DataConnectionID &) = default;
    virtual ~DataConnectionID() = default;

    const TString &GetName() const { return m_name; }
    const TString &GetCaption() const { return m_caption; }
    bool IsEmpty() const { return m_name.empty(); }

    bool operator==(const DataConnectionID &other) const { return m_name == other.m_name; }
    bool operator!=(const DataConnectionID &other) const { return m_name != other.m_name; }
    bool operator<(const DataConnectionID &other) const { return m_name < other.m_name; }

private:
    TString m_name;
    TString m_caption;
};

} // namespace VizoRuze
