// The Informatica connector over the shared driver list: two driver versions registered, the newer
// over psqlodbc, the older without a library; the newest chosen, connected, and each failure.
#include "connectors/informatica/InformaticaConnection.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/connectors/frame/RealConnectorTest.h"

#include <gtest/gtest.h>

namespace informatica_real {

using namespace FrameTest;

// As text, 9.6.1 sorts after 10.1.0, because 9 comes after 1. Choosing the newest therefore needs
// the version parts compared as numbers, and this pair of names tells the two ways apart.
const TString kOlder = u"Informatica Data Services ODBC Driver 9.6.1";
const TString kNewer = u"Informatica Data Services ODBC Driver 10.1.0";

class InformaticaConnectorReal : public RealConnectorTest
{ };

TEST_F(InformaticaConnectorReal, TheNewestRegisteredDriverConnects)
{
    // With no name requested, the first member of the result is the chosen name, already in
    // braces.
    EXPECT_EQ(ODBCProtocol::MatchDriverForBitness<InformaticaProtocol>(TString()).first, TString(u"{") + kNewer + u"}");
    InformaticaConnection connection(PostgresAttributes(InformaticaConstants::valueClassAttr));
    connection.Connect(false);
    ASSERT_TRUE(connection.IsConnected());
    // The logged string has the driver's name without braces, and DIS stays in it with no value.
    EXPECT_EQ(m_log.LinesWith("connecting with \"DRIVER=" + kNewer.toUtf8() +
                  ";DIS=;AUTHMODE=Native or LDAP authentication;DATABASE="),
        1)
        << m_log.Text();
    EXPECT_EQ(
        m_log.LinesWith("Connected to Informatica version \"" + connection.GetServerVersionString().toUtf8() + "\""), 1)
        << m_log.Text();
}

TEST_F(InformaticaConnectorReal, TheOlderWithoutItsLibraryOrNoneAreConnectFailures)
{
    {
        // The block ends this listing before the next one is made, so the two never overlap.
        const ScopedDriverListing listing(Listing64({kOlder, u"PostgreSQL Unicode"}));
        InformaticaConnection connection(PostgresAttributes(InformaticaConstants::valueClassAttr));
        ExpectConnectFailure(connection, "libcortest-missing.so");
    }
    const ScopedDriverListing listing(Listing64({u"PostgreSQL Unicode"}));
    InformaticaConnection connection(PostgresAttributes(InformaticaConstants::valueClassAttr));
    // No listed name matches, so the driver's name is empty and nothing stands between the quotes.
    ExpectConnectFailure(connection, "The ODBC driver \"\" is not installed.");
}

} // namespace informatica_real
