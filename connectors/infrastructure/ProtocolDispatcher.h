#pragma once

#include "platform/cordata/AttributeMap.h"
#include "platform/cordata/DataConnectionDiagnostics.h"
#include "platform/cordata/IProtocol.h"

#include <set>
#include <utility>

namespace Connect {

// Stands where a protocol class would for a connector that reaches its database through either a
// JDBC or an ODBC driver: each of the five statics the platform asks of a protocol class asks
// Selector::UseJDBC(attributes) with its (first) attribute map and forwards to the same role of
// JDBCSide or ODBCSide. Each side is a class with those five statics.
//
// The answer is never kept: the options a selector reads may change between two calls, and the
// next call follows them (the normaliser and the protocol of one connection may then come from
// different sides). Nothing is caught; the dispatcher shares no state, so any thread may call it.
// A connector's dispatcher derives from this template and is its own Selector; tests give theirs.
template<typename Selector, typename JDBCSide, typename ODBCSide>
class ProtocolDispatcher
{
public:
    ProtocolDispatcher() = delete;

    static RefCntPtr<IProtocol> NewProtocol(const AttributeMap &attributes)
    {
        if (Selector::UseJDBC(attributes))
            return JDBCSide::NewProtocol(attributes);
        return ODBCSide::NewProtocol(attributes);
    }
    static void NormalizeConnectionInfo(AttributeMap &attributes)
    {
        if (Selector::UseJDBC(attributes))
            return JDBCSide::NormalizeConnectionInfo(attributes);
        ODBCSide::NormalizeConnectionInfo(attributes);
    }
    static DriverBitness DetectDriverBitness(const AttributeMap &attributes)
    {
        if (Selector::UseJDBC(attributes))
            return JDBCSide::DetectDriverBitness(attributes);
        return ODBCSide::DetectDriverBitness(attributes);
    }
    // The side is chosen by the left map alone.
    static bool MatchesConnectionAttr(const AttributeMap &left, const AttributeMap &right)
    {
        if (Selector::UseJDBC(left))
            return JDBCSide::MatchesConnectionAttr(left, right);
        return ODBCSide::MatchesConnectionAttr(left, right);
    }
    // The side gets the dispatcher's own copy.
    static std::set<DataConnectionDiagnostics::DriverDetails> EnumerateSupportedDrivers(AttributeMap attributes)
    {
        if (Selector::UseJDBC(attributes))
            return JDBCSide::EnumerateSupportedDrivers(std::move(attributes));
        return ODBCSide::EnumerateSupportedDrivers(std::move(attributes));
    }
};

} // namespace Connect
