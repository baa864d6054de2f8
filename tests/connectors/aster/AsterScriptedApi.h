#pragma once

// The Aster nCluster family's drivers as a scripted driver manager lists them, for the tests of
// both Aster protocols.
#include "tests/platform/cordata/ScriptedOdbcApi.h"

#include <optional>
#include <vector>

namespace AsterTest {

inline const TString kOldest = u"nCluster CorTest";
inline const TString kNewest = u"Aster ODBC Driver 6.2 CorTest";
inline const TString kNewestToo = u"Aster ODBC Driver 6.2 CorTest B";
inline const TString kMiddle = u"Aster ODBC Driver 5.1 CorTest";

// A scripted driver manager that lists the two family drivers, answers the driver version the test
// sets, and refuses connects with the message the test sets: every connect, or the first ones.
class AsterScriptedApi : public VersionedOdbcApi
{
public:
    // When set, this many connects are refused and the later ones succeed.
    std::optional<int> refusals;
    // When set, the connects after this many are refused (with the diagnostics the test sets).
    std::optional<std::size_t> refusedFrom;
    std::vector<TString> executed;

    SQLRETURN ExecDirectW(SQLHSTMT, SQLWCHAR *text, SQLINTEGER length) override
    {
        executed.push_back(OdbcText::Out(text, length));
        return SQL_SUCCESS;
    }

    SQLRETURN DriverConnectW(SQLHDBC connection, SQLHWND window, SQLWCHAR *text, SQLSMALLINT length, SQLWCHAR *out,
        SQLSMALLINT outLength, SQLSMALLINT *written, SQLUSMALLINT driverCompletion) override
    {
        const SQLRETURN result = VersionedOdbcApi::DriverConnectW(
            connection, window, text, length, out, outLength, written, driverCompletion);
        if (refusedFrom && connectStrings.size() > *refusedFrom)
            return SQL_ERROR;
        if (!refusals)
            return result;
        if (*refusals == 0)
            return SQL_SUCCESS;
        --*refusals;
        return SQL_ERROR;
    }
    // No tables.
    SQLRETURN TablesW(SQLHSTMT, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *,
        SQLSMALLINT) override
    {
        ++tableListings;
        columns.clear();
        fetch = nullptr;
        return SQL_SUCCESS;
    }
    int tableListings = 0;

    SQLRETURN DriversW(SQLHENV, SQLUSMALLINT direction, SQLWCHAR *description, SQLSMALLINT descriptionBuffer,
        SQLSMALLINT *descriptionLength, SQLWCHAR *attributes, SQLSMALLINT attributesBuffer,
        SQLSMALLINT *attributesLength) override
    {
        if (direction == SQL_FETCH_FIRST)
            m_next = 0;
        const std::vector<TString> names{kOldest, kNewest};
        if (m_next >= names.size())
            return SQL_NO_DATA;
        *descriptionLength = static_cast<SQLSMALLINT>(Copy(names[m_next++], description, descriptionBuffer));
        if (attributesLength)
            *attributesLength = static_cast<SQLSMALLINT>(Copy(u"Driver=/opt/aster.so", attributes, attributesBuffer));
        return SQL_SUCCESS;
    }

private:
    std::size_t m_next = 0;
};

} // namespace AsterTest
