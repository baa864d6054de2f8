#pragma once

#include "platform/cordata/AttributeMap.h"
#include "platform/corsys/RefCntObject.h"

#include <vector>

class MetadataRecord;
class RawQuery;
class TupleSource;

// The remote query session of a remote-domain channel: the part of the hosting process that
// answers metadata requests and raw queries for one RQS path. The built-in session of this
// program reports no metadata and returns no rows; a hosting process that serves real sessions
// installs its own factory (RemoteQuerySessionProviderFactory::Install).
class RemoteQuerySessionProvider : public RefCntObject
{
public:
    ~RemoteQuerySessionProvider() override = default;

    // Adds the records of the relation the attributes name (the built-in session adds none).
    virtual void ReadMetadata(const AttributeMap &attributes, std::vector<MetadataRecord> &records);
    // May be null (the built-in session's answer).
    virtual RefCntPtr<TupleSource> RunQuery(const RawQuery &query, const std::vector<MetadataRecord> &columns);
};

// Makes the remote query sessions of the channels. One factory serves the whole process; it holds
// no state, so it is used without a lock.
class RemoteQuerySessionProviderFactory
{
public:
    virtual ~RemoteQuerySessionProviderFactory() = default;

    // The installed factory, else the built-in one, which is made on first use and never destroyed.
    static RemoteQuerySessionProviderFactory &GetInstance();
    // Makes every later channel take its sessions from the factory (null: the built-in one again)
    // and answers the factory installed before. The caller keeps the factory alive while it is
    // installed; channels already made keep their sessions.
    static RemoteQuerySessionProviderFactory *Install(RemoteQuerySessionProviderFactory *factory);

    // A session for the RQS path over the connection element (without the RQS path). The built-in
    // factory reads neither.
    virtual RefCntPtr<RemoteQuerySessionProvider> MakeProvider(const TString &rqsPath, const TString &connectionXML);
};
