#pragma once

#include "platform/cordata/AttributeMap.h"
#include "platform/corsys/RefCntObject.h"

#include <memory>
#include <set>
#include <vector>

class BaseDialect;
class Collation;
class DataValue;
class DateTime;
class MetadataRecord;
class QualifiedName;
class RawQuery;
class TupleSink;
class TupleSource;
class VersionNumber;

namespace LayeredProtocolNs {

// How the layered protocol reaches the data source it serves: a local definition file, a
// connection the sync client hands over inline, or a remote data server. The protocol owns one
// channel at a time and replaces it only by a Clone, for its one retry after a failure of type 1.
// The order of the operations is the virtual table the protocol and the channels share.
class Channel : public RefCntObject
{
public:
    using DialectRefs = std::vector<std::shared_ptr<const BaseDialect>>;
    using SecondaryDialects = std::set<const BaseDialect *>;

    ~Channel() override = default;

    // A fresh channel of the same class from the same attributes, holding no reference and none of
    // this channel's connection, session or cached state: it must be connected again.
    virtual Channel *Clone() const = 0;
    // When the served data source was last published; a channel that cannot ask answers the
    // fallback (the protocol's creation time) as a date-time value.
    virtual DataValue GetLastModifiedDateTime(const DateTime &fallback) = 0;
    // Called before any dialect question.
    virtual void Connect() = 0;
    virtual const BaseDialect *GetBaseDialect() const = 0;
    // Null when the served data source has none.
    virtual const SecondaryDialects *GetSecondaryDialects() const = 0;
    virtual Collation GetCollation() = 0;
    virtual const VersionNumber &GetServerVersion() const = 0;
    virtual const VersionNumber &GetQueryVersion() const = 0;
    // May be null.
    virtual RefCntPtr<TupleSource> ExtendedQuery(const AttributeMap &attributes) = 0;
    virtual RefCntPtr<TupleSource> RunQuery(const RawQuery &query, const std::vector<MetadataRecord> &columns) = 0;
    // Replaces the list's contents with the records of the relation the attributes name; a
    // relation the channel does not know is a DataSourceException of type 4.
    virtual void ReadMetadata(const AttributeMap &attributes, std::vector<MetadataRecord> &records) = 0;
    // A temporary table of the current session, defined by the query.
    virtual bool CreateTable(
        const QualifiedName &name, const std::vector<MetadataRecord> &columns, const RawQuery *query) = 0;
    // True when the protocol may forget the table.
    virtual bool DropTable(const QualifiedName &name) = 0;
    // The channel takes over the reference to rows. May be null.
    virtual RefCntPtr<TupleSink> MakeDataInserter(
        const QualifiedName &name, const std::vector<MetadataRecord> &columns, RefCntPtr<TupleSource> rows) = 0;
    // Keeps alive the dialects the channel made itself for the served data source.
    virtual DialectRefs GetDialectRefs() = 0;
};

} // namespace LayeredProtocolNs
