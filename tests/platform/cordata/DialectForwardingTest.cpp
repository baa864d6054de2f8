// Dialects that write through another: the decorator and the federated dialect forward every
// operation, and a connection quotes qualified names its dialect's way.
#include "platform/cordata/SQLConnection.h"
#include "platform/cordata/SQLDialectDecorator.h"
#include "tests/platform/cordata/MarkingDialect.h"

#include <gtest/gtest.h>

namespace {

using MarkingDialects::ExpectForwardsEveryOperation;
using MarkingDialects::MarkingDialect;

TEST(DialectBaseForwarding, TheDecoratorAndTheFederatedDialectWriteWhatTheirDialectWrites)
{
    const MarkingDialect marking;
    {
        SCOPED_TRACE("decorator");
        ExpectForwardsEveryOperation(SQLDialectDecorator(&marking), marking);
    }
    const FederatedSQLDialect federated(&marking, {});
    {
        SCOPED_TRACE("federated");
        ExpectForwardsEveryOperation(federated, marking);
    }
    {
        SCOPED_TRACE("a copy of the federated dialect");
        ExpectForwardsEveryOperation(FederatedSQLDialect(federated), marking);
    }
    EXPECT_EQ(federated.GetClass(), marking.GetClass());
    EXPECT_EQ(federated.GetVersion(), marking.GetVersion());
}

// Project names stand apart from the rest of a qualified name.
class ProjectDialect : public SQLDialect
{
public:
    // The quotes are a pair that differ, so a closing "]" inside a name has to be doubled while an
    // opening "[" ends nothing.
    ProjectDialect() : SQLDialect(TString(u"project"), VersionNumber(), TString(u"["), TString(u"]")) { }
    TString QuoteQualifiedName(const QualifiedName &name) const override
    {
        // Needs at least one component: both begin() + 1 here and front() below rely on it.
        std::vector<TString> rest(name.GetComponents().begin() + 1, name.GetComponents().end());
        // The first part is quoted alone, and the rest goes back through the base class, which
        // joins with dots. So p, d, t]x becomes [p] + ":" + [d].[t]]x].
        return QuoteIdentifier(name.GetComponents().front()) + u":" +
            SQLDialect::QuoteQualifiedName(QualifiedName(rest));
    }
};

TEST(DialectBaseForwarding, AConnectionQuotesQualifiedNamesItsDialectsWay)
{
    // The "]" in the last part tells the two quoting styles apart: it is plain text between double
    // quotes but must be doubled between brackets.
    const QualifiedName name({TString(u"p"), TString(u"d"), TString(u"t]x")});
    SQLConnection connection(AttributeMap(), nullptr, false);
    EXPECT_EQ(connection.QuoteQualifiedName(name), TString(u"\"p\".\"d\".\"t]x\""));
    const ProjectDialect dialect;
    connection.SetDialect(&dialect, SQLConnection::ReplaceDialect);
    EXPECT_EQ(connection.QuoteQualifiedName(name), TString(u"[p]:[d].[t]]x]"));
    // If the decorator inherited the base class's quoting instead of forwarding the call, the
    // result would have a dot after [p] rather than the colon.
    const SQLDialectDecorator decorator(&dialect);
    connection.SetDialect(&decorator, SQLConnection::ReplaceDialect);
    EXPECT_EQ(connection.QuoteQualifiedName(name), TString(u"[p]:[d].[t]]x]"));
}

} // namespace
