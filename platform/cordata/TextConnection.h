#pragma once

#include "platform/cordata/SQLConnection.h"
#include "platform/corsys/TPath.h"

// The text-file connection classes (TextFile and TextScan): delimited text files in one folder
// (DataConnectionAttrs::attrDirectory), each file a table named as TextConnectionHelpers names it
// ("orders.csv" is "orders#csv"). The first record names the columns; every value is text.
class TextConnection : public SQLConnection
{
public:
    explicit TextConnection(const AttributeMap &attributes);

    // The file a table names inside the folder. A table name that would leave the folder (a path
    // separator, "..") is a DataSourceException.
    TPath FileOfTable(const QualifiedName &table) const;
    RefCntPtr<TupleSource> ReadTable(const QualifiedName &table) override;
    // Text files are read whole as tables; queries of their own SQL are refused.
    RefCntPtr<TupleSource> ReadQuery(const TString &sql) override;

    static RefCntPtr<DataConnection> Create(const AttributeMap &attributes);
    // The protocol of the classes: a folder that does not exist is a DataSourceException (type 3).
    static RefCntPtr<IProtocol> ConstructProtocol(const AttributeMap &attributes);

protected:
    RefCntPtr<DataConnection> CloneImpl() const override;
};
