/*
 * Checks a set of small platform helpers against fixed expected answers: connection capabilities,
 * impersonation modes, path access, field and formula validation, user and transient functions,
 * secret removal, tuple delegation and database variables. The first test builds connections, data
 * sources and a folder on disk as locals, then runs a table of lambdas that capture them by
 * reference, so the table must run while those locals live. One of its cases swaps the session and
 * has to put the old one back before the next case. The last two tests share one builder of
 * database variables, once for a round trip through XML and prompt answers, once for refusals with
 * a typed error.
 */
#include "platform/corcore/Identity.h"
#include "platform/corcore/PathAccessChecker.h"
#include "platform/corcore/SessionContext.h"
#include "platform/cordata/DataConnectionAuthentication.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/DelegatedTupleSource.h"
#include "platform/cordata/ExpressionColumnInfo.h"
#include "platform/cordata/FederatedSQLConnection.h"
#include "platform/cordata/FieldValidator.h"
#include "platform/cordata/IdentityHelper.h"
#include "platform/cordata/MemoryTupleSource.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/NamespaceUtils.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordata/TransientDataHelper.h"
#include "platform/cordatamodel/ConnectionFullName.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DatabaseVariables.h"
#include "tests/platform/corquery/DataSourceErrorExpectation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

// The one capability the any/all cases set on some connections and leave unset on others.
constexpr int kCapability = 321;

// Builds a connection with nothing but a class attribute, then switches on the listed
// capabilities. An empty list leaves it as constructed, which serves as the "without" side of the
// cases.
RefCntPtr<DataConnection> Connection(std::vector<int> capabilities)
{
    RefCntPtr<DataConnection> connection =
        new DataConnection(AttributeMap{{TString(DataConnectionAttrs::attrClass), TString(u"stand-in-test")}});
    for (const int capability : capabilities)
        connection->SetCapability(capability, true);
    return connection;
}

// Puts the mode under the workgroup authentication key, so the key is always present here. The "no
// mode" case therefore calls the helper directly with an empty map.
bool AuthModeImpersonates(const char16_t *mode)
{
    return DataConnectionAuthentication::HasImpersonateAuthMode(
        AttributeMap{{TString(DataConnectionAttrs::attrWorkgroupAuthMode), TString(mode)}});
}

// Overrides just the listing of principals. Filtering by a predicate is left to the base class, so
// the directory case tests the base's GetPrincipals and not code written here.
class DirectoryOfTwo : public Identity::BaseDirectory
{
public:
    std::vector<Identity::Principal> ListPrincipals() override
    {
        // One user and one group, so a filter on IsGroup has something to drop as well as
        // something to keep.
        return {Identity::Principal::MakeUser(TString(u"ann"), TString(), TString()),
            Identity::Principal::MakeGroup(TString(u"Sales"), TString(), TString())};
    }
};

// A real folder tree on disk, owned by this object: "allowed" with "inner" in it, "outside" beside
// it, and "allowed/link" pointing to "outside". The link has to exist for the case that leaves the
// allowed folder through it.
class TemporaryFolder
{
public:
    // The seed and the object's own address go into the folder name, so two objects alive at once
    // in one process cannot share a folder.
    TemporaryFolder()
        : m_path(std::filesystem::temp_directory_path() /
              ("query-stand-ins-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  std::to_string(reinterpret_cast<uintptr_t>(this))))
    {
        std::filesystem::create_directories(m_path / "allowed" / "inner");
        std::filesystem::create_directories(m_path / "outside");
        // Must follow the creation of "allowed", which holds the link. This call throws if the
        // link already exists, unlike create_directories, which accepts an existing folder.
        std::filesystem::create_directory_symlink(m_path / "outside", m_path / "allowed" / "link");
    }
    ~TemporaryFolder()
    {
        // The overload with an error code reports failure without throwing, which a destructor
        // needs. The result is dropped, so a failed removal leaves the folder behind without
        // failing the test.
        std::error_code error;
        // Removes the link itself and does not follow it; "outside" goes because it lies under
        // m_path too.
        std::filesystem::remove_all(m_path, error);
    }
    // The argument must be relative: with an absolute path the slash operator would discard
    // m_path. The path need not exist, as with "allowed/new/b.tds".
    TPath Path(const char *relative) const { return TPath(m_path / relative); }

private:
    std::filesystem::path m_path;
};

// A data source over a plain connection with calculated fields ("name=formula"; no formula: a
// database column) and filters.
RefCntPtr<DataSource> Calculations(const char16_t *name,
    std::vector<std::pair<const char16_t *, const char16_t *>> fields, std::vector<const char16_t *> filters = {})
{
    RefCntPtr<DataSource> dataSource = new DataSource(TString(name), Connection({}));
    for (const auto &[field, formula] : fields) {
        // Columns get DT_REAL whatever they hold, even "region", which the formulas compare and
        // join as text. What sets them apart here is the class and the formula.
        RefCntPtr<Column> column = new Column(FieldName::ParseUnquoted(TString(field)), DT_REAL,
            formula ? kColumnClassCalculation : kColumnClassDatabase);
        // A null formula must not be turned into a string, so a database column skips this step.
        if (formula)
            column->SetFormula(TString(formula));
        dataSource->AddColumn(column);
    }
    // Filters are formula texts, such as [who] = 'ann', and may name the calculated fields added
    // above.
    for (const char16_t *filter : filters)
        dataSource->AddFilter(TString(filter));
    return dataSource;
}

// One row of the table: a label, a question and the answer it must give.
struct StandInCase
{
    const char *name;
    // Kept as a function, so the question is asked inside the loop with its label in force, and
    // not while the table is being built.
    std::function<bool()> answer;
    bool expected;
};

// Setup comes first, then short lambdas that ask one question by field or path name, then the
// table, then the loop that runs it.
TEST(QueryStandIns, LogicOfTheStandInsAsOneCaseTable)
{
    const RefCntPtr<DataConnection> with = Connection({kCapability});
    const RefCntPtr<DataConnection> without = Connection({});
    // One leaf has the capability and one lacks it, which is where "any" (true) and "all" (false)
    // part ways.
    const RefCntPtr<FederatedSQLConnection> mixed = new FederatedSQLConnection({with, without});
    const RefCntPtr<FederatedSQLConnection> both = new FederatedSQLConnection({with, Connection({kCapability})});
    // With no leaves both questions must answer false, so "all" may not fall back on being true of
    // an empty list.
    const RefCntPtr<FederatedSQLConnection> empty = new FederatedSQLConnection({});
    const TemporaryFolder folder;
    // "outside" is deliberately not listed, so a path that ends up there after ".." or the link is
    // resolved must be refused.
    const auto restricted = PathAccessChecker::MakeWithAllowedPaths({folder.Path("allowed")});
    DirectoryOfTwo directory;
    const Identity::Principal ann = Identity::Principal::MakeUser(TString(u"ann"), TString(), TString());

    MinTempNamespaceEditor names;
    // Fields are built to reach a function directly, through other fields or not at all. [a] names
    // [b] and [b] names [a], so a search without a record of visited fields would not end; [b]
    // also calls now () in lower case with a space before the parenthesis. "quoted" and "lodText"
    // carry the same patterns inside a string and a comment, where they must not count.
    const RefCntPtr<DataSource> sales = Calculations(u"sales",
        {{u"region", nullptr}, {u"who", u"USERNAME()"}, {u"via", u"IF [who] = 'x' THEN 1 END"},
            {u"quoted", u"'USERNAME()' + [region] // NOW()"}, {u"a", u"[b] + 1"}, {u"b", u"[a] + now ()"},
            {u"cross", u"[other].[today] * 2"}, {u"own", u"region_fn([region])"},
            {u"lod", u"{FIXED [region] : MAX([who])}"}, {u"lodLower", u"{ exclude [region] : MIN([region])}"},
            {u"lodText", u"'{FIXED [region]: 1}' + [region] // {INCLUDE [a] : 1}"},
            {u"running", u"RUNNING_SUM(SUM([region]))"}, {u"viaRunning", u"[running] * 2"}});
    // Its one field is reached from "sales" through [other].[today], which makes the search cross
    // from one data source to another.
    const RefCntPtr<DataSource> other = Calculations(u"other", {{u"today", u"TODAY()"}});
    // The filter calls no function itself; it reaches FULLNAME() through [who]. That makes it a
    // user filter but not a transient one.
    const RefCntPtr<DataSource> filtered = Calculations(u"filtered", {{u"who", u"FULLNAME()"}}, {u"[who] = 'ann'"});
    // Has a single named leaf, "pg.1". It is not added to the namespace below, as the connection
    // cases hand it over directly.
    const RefCntPtr<DataSource> federated = DataSource::MakeFederated(TString(u"fed"),
        {new DataConnection(AttributeMap{{TString(DataConnectionAttrs::attrName), TString(u"pg.1")}})});
    // The three must be in the namespace for names such as [other].[today] and [sales].[a] to
    // resolve.
    for (const RefCntPtr<DataSource> &dataSource : {sales, other, filtered})
        names.AddDataSource(dataSource);
    const FieldValidator validator(names);
    // Looks in "sales" alone and takes the name without brackets. The lambdas below dereference
    // the result, so the name must be one of the fields listed above.
    const auto field = [&sales](
                           const char16_t *name) { return sales->GetColumn(FieldName::ParseUnquoted(TString(name))); };
    const auto user = [&](const char16_t *name) { return IdentityHelper::FieldReferencesUser(names, *field(name)); };
    // Takes the data source next to the column, because local names in the formula, such as
    // [running] in "viaRunning", belong to "sales".
    const auto info = [&](const char16_t *name) { return Expression::ColumnInfo(validator, *sales, *field(name)); };
    const auto transient = [&](const char16_t *name) {
        return TransientDataHelper::FieldReferencesTransientData(names, *field(name));
    };
    // Takes bracketed text, unlike the field lambdas, so that a case can give a qualified name or
    // a bare local one.
    const auto unique = [&](const char16_t *text) {
        return validator.IsValidUniqueName(FieldName::ParseLocal(TString(text)));
    };
    // The data source name goes into the key, while the lookup is made in "federated" each time.
    // Asking for "sales" therefore tests a name that does not match and must give null.
    const auto leaf = [&](const char16_t *dataSource, const char16_t *connection) {
        return NamespaceUtils::GetConnection(
            federated, ConnectionFullName::LeafConnection(TString(dataSource), TString(connection), TString()));
    };

    // Most rows stand next to a near miss with the opposite answer, such as a file in the allowed
    // folder and one in a folder whose name merely begins alike. When adding a rule, add both
    // sides.
    const StandInCase cases[] = {
        {"a plain connection: any", [&] { return with->AnyHaveCapability(kCapability); }, true},
        {"a plain connection: all", [&] { return with->AllHaveCapability(kCapability); }, true},
        {"a plain connection without it: any", [&] { return without->AnyHaveCapability(kCapability); }, false},
        {"one leaf of two: any", [&] { return mixed->AnyHaveCapability(kCapability); }, true},
        {"one leaf of two: all", [&] { return mixed->AllHaveCapability(kCapability); }, false},
        {"both leaves: all", [&] { return both->AllHaveCapability(kCapability); }, true},
        {"no leaves: all", [&] { return empty->AllHaveCapability(kCapability); }, false},
        {"no leaves: any", [&] { return empty->AnyHaveCapability(kCapability); }, false},
        {"Kerberos impersonation", [] { return AuthModeImpersonates(u"kerberos-impersonate"); }, true},
        {"database impersonation in capitals", [] { return AuthModeImpersonates(u"DB-IMPERSONATE"); }, true},
        {"SAML for the publisher", [] { return AuthModeImpersonates(u"saml-impersonate-publisher"); }, true},
        {"as is", [] { return AuthModeImpersonates(u"as-is"); }, false},
        {"no mode", [] { return DataConnectionAuthentication::HasImpersonateAuthMode({}); }, false},
        {"anonymous is a nameless user", [] { return Identity::Principal::AnonymousUser.IsGroup(); }, false},
        {"a user is not the anonymous user", [&] { return ann == Identity::Principal::AnonymousUser; }, false},
        {"a user and a group of one name differ",
            [&] { return ann == Identity::Principal::MakeGroup(TString(u"ann"), TString(), TString()); }, false},
        {"the directory filters by the predicate",
            [&] {
                // The size is tested before front() is called, since front() on an empty list is
                // undefined.
                const auto groups = directory.GetPrincipals([](const Identity::Principal &p) { return p.IsGroup(); });
                return groups.size() == 1 && groups.front().GetName() == TString(u"Sales");
            },
            true},
        {"every path where all are allowed",
            [] { return PathAccessChecker::MakeWithAllPathsAllowed()->IsPathAllowed(TPath(u"/etc/shadow")); }, true},
        {"a file in an allowed folder", [&] { return restricted->IsPathAllowed(folder.Path("allowed/inner/a.hyper")); },
            true},
        {"a file not there yet in an allowed folder",
            [&] { return restricted->IsPathAllowed(folder.Path("allowed/new/b.tds")); }, true},
        {"out by ..", [&] { return restricted->IsPathAllowed(folder.Path("allowed/../outside/a")); }, false},
        {"out by a link", [&] { return restricted->IsPathAllowed(folder.Path("allowed/link/a")); }, false},
        {"a folder whose name begins alike",
            [&] { return restricted->IsPathAllowed(TPath(folder.Path("allowed").String() + u"-not/a")); }, false},
        {"a relative path", [&] { return restricted->IsPathAllowed(TPath(u"a.hyper")); }, false},
        {"an internal path added",
            [&] {
                // Starts with no allowed paths, so a true answer can come from nothing but the
                // internal path added next. That path is a folder, and the file asked about lies
                // inside it.
                auto checker = PathAccessChecker::MakeWithAllowedPaths({});
                checker->AddInternalAllowedPath(folder.Path("outside"));
                return checker->IsPathAllowed(folder.Path("outside/unpacked.tds"));
            },
            true},
        {"a unique name of the namespace", [&] { return unique(u"[sales].[region]"); }, true},
        {"a unique name of a missing field", [&] { return unique(u"[sales].[nope]"); }, false},
        {"a unique name of a missing data source", [&] { return unique(u"[nosuch].[region]"); }, false},
        {"a local name is no unique name", [&] { return unique(u"[region]"); }, false},
        {"a formula of existing fields",
            [&] { return validator.IsValidFormula(*sales, TString(u"[region] + [other].[today] + [sales].[a]")); },
            true},
        {"a formula naming a missing field", [&] { return validator.IsValidFormula(*sales, TString(u"[regio]")); },
            false},
        {"a name in quotes is text, not a field",
            [&] { return validator.IsValidFormula(*sales, TString(u"'[nope]' + \"[it]]s]\"")); }, true},
        {"a level-of-detail expression", [&] { return info(u"lod").HasDimNodes(); }, true},
        {"a level-of-detail expression in lower case", [&] { return info(u"lodLower").HasDimNodes(); }, true},
        {"braces in a text and a comment are no level of detail", [&] { return info(u"lodText").HasDimNodes(); },
            false},
        {"a calculation without braces has no level of detail", [&] { return info(u"via").HasDimNodes(); }, false},
        {"a table calculation is local", [&] { return info(u"running").IsLocal(); }, true},
        {"a calculation naming a table calculation is local", [&] { return info(u"viaRunning").IsLocal(); }, true},
        {"a calculation the data source computes is not local", [&] { return info(u"via").IsLocal(); }, false},
        {"a calculation naming its own fields is valid", [&] { return info(u"viaRunning").IsValid(); }, true},
        {"a user function", [&] { return user(u"who"); }, true},
        {"a user function through another field", [&] { return user(u"via"); }, true},
        {"a user function in a text and a comment", [&] { return user(u"quoted"); }, false},
        {"a database column", [&] { return user(u"region"); }, false},
        {"a transient function through a cycle of fields", [&] { return transient(u"a"); }, true},
        {"a transient function in another data source", [&] { return transient(u"cross"); }, true},
        {"no transient function", [&] { return transient(u"via"); }, false},
        {"a column of no data source of the namespace",
            [&] {
                // Marked as a calculation but given no formula and added to no data source, so the
                // search has no owner to start from. It must answer false and not fail.
                const Column lone(FieldName::ParseUnquoted(TString(u"x")), DT_STRING, kColumnClassCalculation);
                return IdentityHelper::FieldReferencesUser(names, lone);
            },
            false},
        {"a filter through a user field", [&] { return IdentityHelper::DataSourceFilterReferencesUser(*filtered); },
            true},
        {"no filter", [&] { return IdentityHelper::DataSourceFilterReferencesUser(*sales); }, false},
        {"no transient filter", [&] { return TransientDataHelper::DataSourceFilterReferencesTransientData(*filtered); },
            false},
        {"the session's own user functions",
            [&] {
                RefCntPtr<SessionContext> session = new SessionContext();
                // The helper's list takes the place of the platform's functions and does not
                // extend it: "own" calls region_fn and now counts, though the list spells it in
                // capitals, while "who" with USERNAME() no longer does.
                session->SetIdentityHelper(RefCntPtr<IdentityHelper>(new IdentityHelper({TString(u"REGION_FN")})));
                // Has to live until both questions below are answered. It goes out of scope with
                // the lambda, and the next row relies on that: there "own" must be false again.
                const SessionContextRestorer restorer(session);
                return user(u"own") && !user(u"who");
            },
            true},
        {"the platform's user functions outside the session", [&] { return user(u"own"); }, false},
        {"a leaf by its name", [&] { return leaf(u"fed", u"pg.1") == federated->FindLeafConnection(TString(u"pg.1")); },
            true},
        {"no connection named: the root", [&] { return leaf(u"fed", u"") == federated->GetDataConnection(); }, true},
        {"a missing leaf", [&] { return leaf(u"fed", u"pg.2") == nullptr; }, true},
        {"a connection of another data source", [&] { return leaf(u"sales", u"pg.1") == nullptr; }, true},
    };
    for (const StandInCase &testCase : cases) {
        // Adds the row's label to a failure message, since the line number would be the same for
        // all rows. EXPECT lets the remaining rows run after a failure.
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(testCase.answer(), testCase.expected);
    }
}

// Covers both ways a secret can occur: as a key of its own, and inside the value of a key that has
// to stay.
TEST(QueryStandIns, ConnectionPropertiesLoseEveryPasswordKeyAndNestedSecret)
{
    // The keys differ in form: a plain one, one in capitals, and names for a token, a secret and a
    // keychain. The last value nests a password in braces beside a harmless option.
    const AttributeMap attributes{{u"class", u"postgres"}, {u"server", u"db"}, {u"password", u"p1"}, {u"PWD", u"p2"},
        {u"oauth-token", u"t"}, {u"client-secret", u"s"}, {u"keychain", u"k"},
        {u"odbc-connect-string-extras", u"pqopt={password=p3 sslmode=require}"}};
    const std::vector<TString> further{TString(u"server")};
    const AttributeMap kept = Protocol::GetConnectionPropertiesWithoutPassword(attributes);
    // Eight attributes go in and five are dropped (password, PWD, oauth-token, client-secret,
    // keychain), leaving class, server and the connect string extras.
    EXPECT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept.at(u"class"), TString(u"postgres"));
    EXPECT_EQ(kept.at(u"server"), TString(u"db"));
    EXPECT_FALSE(kept.at(u"odbc-connect-string-extras").contains(u"p3"));
    // The nested password must go without taking the whole value along: sslmode=require after it
    // has to survive.
    EXPECT_TRUE(kept.at(u"odbc-connect-string-extras").contains(u"sslmode=require"));
    // The optional list names more keys to drop. "server" was kept by the call without the list,
    // so its absence here is due to the list.
    EXPECT_EQ(Protocol::GetConnectionPropertiesWithoutPassword(attributes, &further).count(u"server"), 0u);
}

// Compares what the wrapper reports with the columns and rows given to the inner source, first the
// metadata, then the tuples.
TEST(QueryStandIns, DelegatedTupleSourceHandsEverythingToItsInnerSource)
{
    std::vector<MetadataRecord> columns{MetadataRecord(MetadataRecordClass::Column, TString(u"id"), 20, DT_INTEGER)};
    MemoryTupleSource::Rows rows{new Tuple({DataValue(1)}), new Tuple({DataValue(2)})};
    DelegatedTupleSource source(new MemoryTupleSource(columns, rows));
    EXPECT_EQ(source.GetColumnCount(), 1u);
    EXPECT_EQ(source.GetColumnMetadata(0), columns[0]);
    EXPECT_EQ(source.GetColumnDataType(0), DT_INTEGER);
    std::vector<int64_t> read;
    // Reads until the wrapper says there are no more, so this checks the end of the rows as well
    // as their order: 1, then 2.
    while (source.HasMoreTuples())
        read.push_back(source.NextTuple()->GetDataValue(0).GetInt());
    EXPECT_EQ(read, (std::vector<int64_t>{1, 2}));
}

// Makes a fresh collection at each call. "{A1}" is a multiple-value prompt with one current and
// one selection value; "{B2}" keeps its defaults. The tests find "{A1}" at index 0, so the order
// of adding matters.
DBVariablesRef RegionVariables()
{
    // The space and the letter outside ASCII in the name make the round trip depend on correct
    // quoting and encoding.
    DBVariableRef region = new Database_Variable_DataModel(
        TString(u"{A1}"), QualifiedName::ParseUnquoted(TString(u"Region \u00C4")), TString(u"pg.1"), DT_STRING);
    region->SetPrompt(true);
    // Needed for the prompt test, which later answers this variable with two values; a variable of
    // one value would be refused when read with two.
    region->SetMultipleValues(true);
    region->SetAttribute(TString(u"relation-name"), DataValue(GetUnknownCollation(), TString(u"sales")));
    region->SetCurrentValues({new DBVariableValueDataModel(DataValue(GetUnknownCollation(), TString(u"North")), u"N")});
    region->SetSelectionValues(
        {new DBVariableValueDataModel(DataValue(GetUnknownCollation(), TString(u"%South")), u"S")});
    DBVariableRef year = new Database_Variable_DataModel(
        TString(u"{B2}"), QualifiedName::ParseUnquoted(TString(u"Year")), TString(u"pg.1"), DT_INTEGER);
    DBVariablesRef variables = new Database_VariablesCollection_DataModel();
    variables->AddVariable(region);
    variables->AddVariable(year);
    return variables;
}

// First writes and rereads the variables, then answers the prompt and checks that the answer lands
// in a new collection.
TEST(QueryStandIns, VariablesRoundTripAndTakePromptAnswers)
{
    const DBVariablesRef variables = RegionVariables();
    for (const bool withSelection : {false, true}) {
        const TString written = DBVariablesDataModelBuilder::ToXMLString(*variables, withSelection);
        const DBVariablesRef reread = DBVariablesDataModelBuilder::FromXMLString(written);
        // Compares the two texts, not the objects, so anything written but lost in reading shows
        // up as a difference.
        EXPECT_EQ(DBVariablesDataModelBuilder::ToXMLString(*reread, withSelection), written);
        // The text comparison cannot tell whether selection values were written at all, so they
        // are counted: one when asked for, none otherwise.
        EXPECT_EQ(reread->GetVariable(0)->GetSelectionValues().size(), withSelection ? 1u : 0u);
    }
    // "{A1}" already has the current value North, yet its prompt is open: having a value is not
    // the same as having been answered.
    EXPECT_TRUE(DatabaseVariableHelpers::HasUnrespondedPrompt(*variables));

    DBVariablesRef answers = new Database_VariablesCollection_DataModel();
    // A copy keeps the GUID "{A1}", by which the answer finds its variable, and can be changed
    // without touching the original.
    DBVariableRef answer = DBVariablesDataModelBuilder::CopyVariableDataModel(*variables->GetVariable(0));
    answer->SetCurrentValues({new DBVariableValueDataModel(DataValue(GetUnknownCollation(), TString(u"West")), u"W"),
        new DBVariableValueDataModel(DataValue(GetUnknownCollation(), TString(u"East")), u"E")});
    answers->AddVariable(answer);
    // The answers hold "{A1}" alone; "{B2}" was never made a prompt, so this is enough to leave no
    // prompt open.
    const DBVariablesRef updated = DBVariablesDataModelBuilder::UpdateVariableValues(*variables, *answers);
    EXPECT_FALSE(DatabaseVariableHelpers::HasUnrespondedPrompt(*updated));
    EXPECT_EQ(DBVariablesDataModelBuilder::FindVariable(TString(u"{A1}"), *updated)->GetCurrentValues().size(), 2u);
    // The source collection must stay as it was: still one value, North, and still an open prompt,
    // while the updated one has West and East.
    EXPECT_EQ(variables->GetVariable(0)->GetCurrentValues().size(), 1u);
    EXPECT_TRUE(DatabaseVariableHelpers::HasUnrespondedPrompt(*variables));
    // An unknown GUID gives a null reference, not an error. Updating with an unknown variable, by
    // contrast, is refused in the next test.
    EXPECT_FALSE(DBVariablesDataModelBuilder::FindVariable(TString(u"{C3}"), *updated));
}

// One refusal: a label, the call that must throw, and a piece of the message.
struct BadVariablesCase
{
    const char *name;
    std::function<void()> run;
    // Part of the expected message. It tells apart refusals that would otherwise look alike, such
    // as a bad value and one value too many.
    const char16_t *textPart;
};

TEST(QueryStandIns, BadVariablesAreRefusedWithATypedError)
{
    // Used by the last row alone; the others read their own XML text.
    const DBVariablesRef variables = RegionVariables();
    const BadVariablesCase cases[] = {
        {"truncated", [] { DBVariablesDataModelBuilder::FromXMLString(TString(u"<variables><variable guid=")); },
            u"cannot be read"},
        {"another element", [] { DBVariablesDataModelBuilder::FromXMLString(TString(u"<vars/>")); },
            u"is not a variables collection"},
        {"a value unlike the variable's type",
            [] {
                // The value "twelve" does not fit the declared data type. The next row has the
                // same attributes with values 1 and 2 and expects a different message, about their
                // number.
                DBVariablesDataModelBuilder::FromXMLString(
                    TString(u"<variables><variable guid=\"g\" name=\"[y]\" connection=\"c\" data-type=\"0\" "
                            u"multiple-values=\"false\" prompt=\"true\" responded=\"false\">"
                            u"<current-value value=\"twelve\" alias=\"12\"/></variable></variables>"));
            },
            u"cannot be read"},
        {"two values for a variable of one",
            [] {
                // Both values are readable by themselves; the clash is between their count, two,
                // and multiple-values="false".
                DBVariablesDataModelBuilder::FromXMLString(
                    TString(u"<variables><variable guid=\"g\" name=\"[y]\" connection=\"c\" data-type=\"0\" "
                            u"multiple-values=\"false\" prompt=\"true\" responded=\"false\">"
                            u"<current-value value=\"1\" alias=\"1\"/><current-value value=\"2\" alias=\"2\"/>"
                            u"</variable></variables>"));
            },
            u"takes one value"},
        {"two variables of one GUID",
            [] {
                // The same element is inserted twice below, so GUID "g" occurs twice in one
                // collection while each element alone is complete.
                const TString variable(u"<variable guid=\"g\" name=\"[y]\" connection=\"c\" data-type=\"0\" "
                                       u"multiple-values=\"false\" prompt=\"false\" responded=\"false\"/>");
                DBVariablesDataModelBuilder::FromXMLString(
                    TString(u"<variables>") + variable + variable + u"</variables>");
            },
            u"Two database variables"},
        {"a bad flag",
            [] {
                // "maybe" stands where a flag is expected, and must be refused rather than quietly
                // taken as false.
                DBVariablesDataModelBuilder::FromXMLString(
                    TString(u"<variables><variable guid=\"g\" name=\"[y]\" connection=\"c\" data-type=\"0\" "
                            u"multiple-values=\"maybe\" prompt=\"false\" responded=\"false\"/></variables>"));
            },
            u"neither true nor false"},
        {"an answer for an unknown variable",
            [&] {
                // "{Z9}" is neither "{A1}" nor "{B2}", so the answer has no variable to go to. It
                // must raise an error and not be added or skipped.
                DBVariablesRef answers = new Database_VariablesCollection_DataModel();
                answers->AddVariable(new Database_Variable_DataModel(
                    TString(u"{Z9}"), QualifiedName::ParseUnquoted(TString(u"z")), TString(), DT_STRING));
                DBVariablesDataModelBuilder::UpdateVariableValues(*variables, *answers);
            },
            u"does not have"},
    };
    for (const BadVariablesCase &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // All rows expect the same error number, so the message part is what shows that the
        // refusal came for the intended reason.
        ExpectDataSourceError(testCase.run, 4, testCase.textPart);
    }
}

} // namespace
