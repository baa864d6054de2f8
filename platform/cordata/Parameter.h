#pragma once

#include "platform/cordata/Column.h"
#include "platform/corsys/TString.h"

class DataSource;

// A field whose value the workbook's user sets. A workbook's parameters live in a data source of
// their own, named GetDataSourceName(); a parameter knows the name of the data source it belongs to.
class Parameter : public Column
{
public:
    static TString GetDataSourceName();

    Parameter(const TString &ownerName, FieldName name, DataType dataType);
    // The other parameter's type, caption and value under the given name, for the owner.
    Parameter(const DataSource &owner, const Column &from, const FieldName &name);

    const TString &GetOwnerName() const { return m_ownerName; }
    // A copy for another parameters data source.
    RefCntPtr<Parameter> Clone(const DataSource &owner) const;

private:
    TString m_ownerName;
};
