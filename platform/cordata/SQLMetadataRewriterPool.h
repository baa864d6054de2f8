#pragma once

#include "platform/corcore/QualifiedName.h"
#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TString.h"

#include <map>
#include <vector>

class DataConnection;
class IProtocol;
class MetadataRecord;
class SQLRelation;

// Rewrites what a connection to a test data set reads, so that tables of the set named for one
// server read from another: the relation, the names of its tables, and the metadata of a table.
class SQLMetadataRewriter : public RefCntObject
{
public:
    using RelationNames = std::map<QualifiedName, QualifiedName>;

    virtual RefCntPtr<SQLRelation> RewriteSQLRelation(const RefCntPtr<SQLRelation> &relation) = 0;
    // Fills rewritten, which comes empty, from the names.
    virtual void RewriteSQLRelationNames(const RelationNames &names, RelationNames &rewritten) = 0;
    virtual void RewriteMetadata(const TString &table, std::vector<MetadataRecord> &records) = 0;
};

// The rewriters by connection class. The product registers none (SetupTestV1MetadataRewriter
// prepares no test data set here), so Get answers none unless a test registered one; a missing
// rewriter is never an error. Thread-safe.
class SQLMetadataRewriterPool
{
public:
    // The rewriter of the class the connection's (or protocol's) attributes name, registered for
    // the two texts (which name a variant; the connectors ask with two empty texts); null when none
    // applies.
    static RefCntPtr<SQLMetadataRewriter> Get(
        const DataConnection &connection, const TString &variant, const TString &subvariant);
    static RefCntPtr<SQLMetadataRewriter> Get(
        const IProtocol &protocol, const TString &variant, const TString &subvariant);

    // A null rewriter removes the registration.
    static void Register(const TString &className, RefCntPtr<SQLMetadataRewriter> rewriter,
        const TString &variant = TString(), const TString &subvariant = TString());
};
