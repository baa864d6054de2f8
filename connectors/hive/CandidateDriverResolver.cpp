/*
 * Finds the installed ODBC drivers whose names contain a given fragment and tries them until one
 * connects. LoadDrivers fills the candidate map once, and GetCurrentDriver, NewProtocol and
 * AnySupportsHTTPAuth call it before they read anything. Candidates and SetCurrentDriver do not
 * load, so they rely on an earlier call. The map, the current driver and the flags are shared
 * state behind m_lock. NewProtocol moves the current driver as it goes, so GetCurrentDriver later
 * reports the last one tried.
 */
#include "connectors/hive/CandidateDriverResolver.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/CorvaneCS.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cormixins/ODBCProtocol.h"
#include "platform/corsys/TFormatString.h"

namespace {

constexpr uint32_t kNoDriverText = 748329852;
constexpr uint32_t kCannotConnectText = 869862986;
// The driver could not be loaded (IM002, IM003): another candidate may do.
constexpr int kDriverUnavailable = 7;
constexpr int kNoValidDriver = 2;

// The holder's name in the lock diagnostics ("PrestoDriverResolver::SetCurrentDriver").
TString LockLabel(const char16_t *logName, const char16_t *operation)
{
    return TString(logName) + u"::" + operation;
}

} // namespace

CandidateDriverResolver::CandidateDriverResolver(const Traits &traits)
    : m_traits(traits), m_lock(CorvaneCS::MakeGlobal())
{ }

void CandidateDriverResolver::LoadDrivers()
{
    // Held for the whole search while AddToDriverMap and SetCurrentDriver take it again, so the
    // lock must let its own thread re-enter.
    AutoSynchronize lock(*m_lock, LockLabel(m_traits.logName, u"LoadDrivers"));
    if (m_loaded)
        return;
    // Set before the search, so a search that finds no driver is not repeated until
    // ResetForTesting.
    m_loaded = true;
    std::set<TString> names = ODBCProtocol::EnumerateDrivers(DriverBitness64);
    if (Protocol::CanRunOtherBitnessDrivers()) {
        const std::set<TString> others = ODBCProtocol::EnumerateDrivers(DriverBitness32);
        // A name installed in both bitnesses appears once in the set, and the version lookup below
        // asks for the 64-bit one first.
        names.insert(others.begin(), others.end());
    }
    for (const TString &name : names) {
        if (name.Find(m_traits.nameFragment) < 0)
            continue;
        DriverInfo info{VersionNumber(1, 0, 0), name, DriverBitness64, false};
        if (!ODBCProtocol::GetDriverVersion(name, info.version, VersionNumber(), DriverBitness64)) {
            // Without a 64-bit version the driver is recorded as 32-bit, whatever this second
            // lookup returns.
            ODBCProtocol::GetDriverVersion(name, info.version, VersionNumber(), DriverBitness32);
            info.bitness = DriverBitness32;
        }
        // Runs before the info is stored, so that what it fills in reaches both the HTTP flag and
        // the map.
        if (m_traits.complete)
            m_traits.complete(info);
        m_anySupportsHTTPAuth = m_anySupportsHTTPAuth || info.supportsHTTPAuth;
        AddToDriverMap(name, info);
        // An empty version means that no driver is chosen yet, so the first match in name order
        // becomes the current one.
        if (m_current.version == VersionNumber())
            SetCurrentDriver(name);
    }
}

CandidateDriverResolver::DriverInfo CandidateDriverResolver::GetCurrentDriver()
{
    LoadDrivers();
    AutoSynchronize lock(*m_lock, LockLabel(m_traits.logName, u"GetCurrentDriver"));
    if (m_current.version != VersionNumber())
        return m_current;
    if (AppConfig::GetInstance().IsTestMode())
        return m_traits.testModeDefault;
    throw DataSourceException(LookupTStr(kNoDriverText), kNoValidDriver);
}

void CandidateDriverResolver::AddToDriverMap(const TString &name, const DriverInfo &info)
{
    AutoSynchronize lock(*m_lock, LockLabel(m_traits.logName, u"AddToDriverMap"));
    m_candidates[name] = info;
}

CandidateDriverResolver::DriverInfo CandidateDriverResolver::SetCurrentDriver(const TString &name)
{
    AutoSynchronize lock(*m_lock, LockLabel(m_traits.logName, u"SetCurrentDriver"));
    // The name must already be in the map: indexing with an unknown one would insert an empty
    // entry, which NewProtocol would then try.
    m_current = m_candidates[name];
    return m_current;
}

std::map<TString, CandidateDriverResolver::DriverInfo> CandidateDriverResolver::Candidates()
{
    AutoSynchronize lock(*m_lock, LockLabel(m_traits.logName, u"Candidates"));
    // Returns a copy, so NewProtocol can loop over it without holding the lock during slow
    // connection attempts.
    return m_candidates;
}

RefCntPtr<IProtocol> CandidateDriverResolver::NewProtocol(const AttributeMap &attributes, const ProtocolMaker &make)
{
    const AttributeMap copy = attributes;
    const TString server = LookupString(copy, DataConnectionAttrs::attrServer);
    LoadDrivers();
    bool first = true;
    for (const auto &candidate : Candidates()) {
        // Made current before the attempt, so code reached from make that asks for the current
        // driver sees the one being tried. The order is by name, not by version.
        const DriverInfo driver = SetCurrentDriver(candidate.first);
        if (!first)
            LogMessage(TLog::Warning,
                TString(m_traits.logName) + u"::NewProtocol: Connection attempt failed, " +
                    TFormatString(u"trying next driver: %1").arg(driver.name));
        first = false;
        try {
            return make(copy, driver);
        } catch (const DataSourceException &failure) {
            // With drivers A, B and C, a type 7 failure of A moves on to B, but a type 4 failure
            // of B goes straight to the caller and C is not tried.
            if (failure.GetType() != kDriverUnavailable)
                throw;
        }
    }
    LogMessage(TLog::Warning, TString(m_traits.logName) + u"::NewProtocol: Could not find a valid driver.");
    // Reached when there are no candidates or when each of them failed with type 7.
    throw DataSourceException(LookupTFmtStr(kCannotConnectText).arg(server), kNoValidDriver);
}

bool CandidateDriverResolver::AnySupportsHTTPAuth()
{
    LoadDrivers();
    AutoSynchronize lock(*m_lock, LockLabel(m_traits.logName, u"AnySupportsHTTPAuth"));
    return m_anySupportsHTTPAuth;
}

void CandidateDriverResolver::ResetForTesting()
{
    AutoSynchronize lock(*m_lock, LockLabel(m_traits.logName, u"ResetForTesting"));
    m_candidates.clear();
    // The empty version matters: with an old one left here, the next LoadDrivers would not choose
    // a current driver.
    m_current = DriverInfo{VersionNumber(), TString(), DriverBitness64, false};
    m_loaded = false;
    m_anySupportsHTTPAuth = false;
}
