#pragma once

#include "platform/cordata/Protocol.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"

#include <atomic>
#include <mutex>
#include <set>

// A protocol class of the tests: registered under a class name, it counts its constructions and
// destructions, can be made to fail or to lose its link, and notices two borrowers at once.
class CountingProtocol : public Protocol
{
public:
    struct Counters
    {
        std::atomic<int> constructed{0};
        std::atomic<int> destroyed{0};
        std::atomic<int> overlappingUse{0};
        // A construction fails with this type when set (>= 0).
        std::atomic<int> failWithType{-1};
    };

    explicit CountingProtocol(const AttributeMap &attributes) : Protocol(attributes)
    {
        const int failType = GetCounters().failWithType.load();
        if (failType >= 0)
            throw DataSourceException(TString(u"the test server refused the connection"), failType);
        ++GetCounters().constructed;
    }
    ~CountingProtocol() override { ++GetCounters().destroyed; }

    static Counters &GetCounters()
    {
        static Counters counters;
        return counters;
    }
    static void ResetCounters()
    {
        Counters &counters = GetCounters();
        counters.constructed = 0;
        counters.destroyed = 0;
        counters.overlappingUse = 0;
        counters.failWithType = -1;
    }
    static RefCntPtr<IProtocol> Create(const AttributeMap &attributes) { return new CountingProtocol(attributes); }

    // Marks the protocol borrowed for the scope of a use; a second borrower at once is counted.
    void BeginUse()
    {
        if (m_inUse.exchange(true))
            ++GetCounters().overlappingUse;
    }
    void EndUse() { m_inUse = false; }

private:
    std::atomic<bool> m_inUse{false};
};

inline AttributeMap TestAttributes(const char16_t *className, const char16_t *server)
{
    return AttributeMap{{TString(DataConnectionAttrs::attrClass), TString(className)},
        {TString(DataConnectionAttrs::attrServer), TString(server)}};
}
