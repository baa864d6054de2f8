// The VectorWise dialect's U&'' literals on the PostgreSQL 15 fixture, which reads them alike: each
// selects back as the text it was written from.
#include "connectors/vectorwise/VectorWiseDialect.h"
#include "tests/connectors/dialects/SqlProbe.h"

#include <gtest/gtest.h>

namespace VectorWiseLiveTests {

TEST(VectorWiseLive, UnicodeLiteralsSelectBackAsTheirTexts)
{
    const VectorWiseDialect &dialect = *VectorWiseDialect::Singleton();
    SqlProbe probe = SqlProbe::Postgres(dialect);
    for (const char16_t *text : {u"abc\u00e9", u"\U0001F600 smile", u"back\\\\slash \u00e9", u"it's \u00e9",
             u"tab\there\u00e9", u"plain'", u"\\'); DROP TABLE t; --\u00e9"}) {
        const TString literal = dialect.FormatDataValue(DataValue(Collation(), TString(text)));
        const std::vector<std::vector<DataValue>> rows = probe.Query(u"SELECT CAST(" + literal + u" AS TEXT)");
        ASSERT_EQ(rows.size(), 1u) << literal.toUtf8();
        EXPECT_EQ(rows[0][0].GetString().toUtf8(), TString(text).toUtf8()) << literal.toUtf8();
    }
}

} // namespace VectorWiseLiveTests
