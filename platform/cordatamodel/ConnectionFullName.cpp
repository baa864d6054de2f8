/*
 * Builds connection names and their display text, with an empty connection name standing for the
 * root.
 */
#include "platform/cordatamodel/ConnectionFullName.h"

ConnectionFullName ConnectionFullName::LeafConnection(
    const TString &dataSourceName, const TString &connectionName, const TString &tableName)
{
    ConnectionFullName name;
    name.m_dataSourceName = dataSourceName;
    name.m_connectionName = connectionName;
    name.m_tableName = tableName;
    return name;
}

ConnectionFullName ConnectionFullName::TopLevelConnection(const TString &dataSourceName, const TString &tableName)
{
    return LeafConnection(dataSourceName, TString(), tableName);
}

TString ConnectionFullName::ToString() const
{
    TString text;
    for (const TString *part : {&m_dataSourceName, &m_connectionName, &m_tableName}) {
        if (part->isEmpty())
            continue;
        // The dot goes in only between parts, so "Sales", "" and "Orders" give "Sales.Orders". A
        // leaf named "Orders" reads the same, so compare names with operator==.
        if (!text.isEmpty())
            text += u".";
        text += *part;
    }
    return text;
}
