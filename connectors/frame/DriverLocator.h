#pragma once

#include "platform/cormixins/ODBCProtocol.h"

#include <vector>

// How a connection-string builder asks for its connector's driver. Builders that take a locator
// receive it by const reference, so that a test can hand them one of its own; the builder the
// protocol registers (BuildWithStackLocator) makes the connector's locator on the stack.
class DriverLocator
{
public:
    virtual ~DriverLocator() = default;
    // The installed driver's name for the requested one; empty when none is installed.
    virtual TString LocateDriver(const TString &requested) const = 0;
};

// The locator of a connector class T: the name half of T's full matching
// (ODBCProtocol::MatchDriverForBitness<T>), with the requested name passed on, or an empty one
// for the connectors whose locators always ask with an empty name (Greenplum, PostgreSQL).
template<class T, bool passRequested = true>
class MatchingDriverLocator : public DriverLocator
{
public:
    TString LocateDriver(const TString &requested) const override
    {
        return ODBCProtocol::MatchDriverForBitness<T>(passRequested ? requested : TString()).first;
    }
};

// A builder that takes a locator: the connector's locator in production, a test's own in tests.
using LocatingBuilder = void (*)(AttributeMap &attributes, std::vector<TString> &parts, const DriverLocator &locator);

// The two-argument builder a protocol registers for a builder that takes a locator: a Locator on
// the stack, then the builder proper.
template<class Locator, LocatingBuilder build>
void BuildWithStackLocator(AttributeMap &attributes, std::vector<TString> &parts)
{
    const Locator locator;
    build(attributes, parts, locator);
}
