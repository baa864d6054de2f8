// The connector table's rows: what each column a row states changes in its provider's answers, and
// every connector's row as the table gives it.
#include "connectors/infrastructure/AWSEMRProvider.h"
#include "connectors/infrastructure/AsterNClusterProvider.h"
#include "connectors/infrastructure/AthenaProvider.h"
#include "connectors/infrastructure/AuthOptions.h"
#include "connectors/infrastructure/BigSQLProvider.h"
#include "connectors/infrastructure/CompositeProvider.h"
#include "connectors/infrastructure/DB2Provider.h"
#include "connectors/infrastructure/DataStaxProvider.h"
#include "connectors/infrastructure/DrillProvider.h"
#include "connectors/infrastructure/EXASolutionProvider.h"
#include "connectors/infrastructure/GreenplumProvider.h"
#include "connectors/infrastructure/HiveProvider.h"
#include "connectors/infrastructure/HortonWorksProvider.h"
#include "connectors/infrastructure/InformaticaProvider.h"
#include "connectors/infrastructure/KognitioProvider.h"
#include "connectors/infrastructure/MapRProvider.h"
#include "connectors/infrastructure/MarkLogicProvider.h"
#include "connectors/infrastructure/MonetDBProvider.h"
#include "connectors/infrastructure/MySQLProviders.h"
#include "connectors/infrastructure/ParAccelProvider.h"
#include "connectors/infrastructure/PostgreSQLProvider.h"
#include "connectors/infrastructure/PrestoProvider.h"
#include "connectors/infrastructure/ProgressOpenEdgeProvider.h"
#include "connectors/infrastructure/RedShiftProvider.h"
#include "connectors/infrastructure/SQLServerProvider.h"
#include "connectors/infrastructure/SharepointListsProvider.h"
#include "connectors/infrastructure/SnowflakeProvider.h"
#include "connectors/infrastructure/SparkProvider.h"
#include "connectors/infrastructure/SplunkProvider.h"
#include "connectors/infrastructure/SybaseASEProvider.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cormixins/GenericODBCFormatter.h"
#include "tests/connectors/infrastructure/ProviderAnswers.h"
#include "tests/connectors/infrastructure/ProviderTestClasses.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace provider_row_test {

using namespace ProviderTesting;
using ProviderAnswers::FunctionText;
using ProviderAnswers::kOperations;
using ProviderAnswers::Tagged;
using Answers = std::map<std::string, std::string>;

// Classes without the statics whose columns the row states: the instance compiles only because
// those template answers are never made.
class NoDialectConnection : public GenericODBCConnection
{
public:
    using GenericODBCConnection::GenericODBCConnection;
};

// A dispatcher: statics only, no protocol of its own to construct and no database operation.
struct StaticsOnlyProtocol
{
    // The body is never run by the checks here, which only compare this function's address. The
    // row has no column for bitness, so the first test expects the provider to answer with this
    // very function. That makes it a way to see that stating the other columns leaves the class
    // statics in use.
    static DriverBitness DetectDriverBitness(const AttributeMap &) { return DriverBitness64; }
    // The matcher has no column in the row either, so its address must come through from this
    // struct. In the connector table below, by contrast, most framed cases expect the matcher of
    // SQLODBCProtocol.
    static bool MatchesConnectionAttr(const AttributeMap &, const AttributeMap &) { return true; }
    // The normalizer is the third static taken from the protocol class itself. The map parameter
    // is not const, because a normalizer may rewrite the attributes in place; this one leaves them
    // as they are.
    static void NormalizeConnectionInfo(AttributeMap &) { }
};

// No validator of its own.
class NoValidatorFormatter : public DataClassFormatter
{
public:
    // An empty body is enough, since the first test compares the address and formats nothing. The
    // class declares no validator, so the expected GetConnectionValidator answer, tag 10, can only
    // come from the row's Validator column.
    static void FormatProperties(ConnectionPropertyFormatter &, const IDataConnectionModel &) { }
};

using EveryColumnProvider = Connect::ProviderImpl<kTestNameId, 2, NoDialectConnection, TestConfig, StaticsOnlyProtocol,
    NoValidatorFormatter, Connect::impl::Empty>;
// The template's answers but for the relational column, which the derived answers follow.
using NotRelationalProvider = FullProvider<2, 31>;
// Not relational, yet offering external protocols (a cube connector of this kind exists).
using ExternalCubeProvider = FullProvider<2, 32>;
// States as none what the template would find in its classes.
using StatedNoneProvider = FullProvider<2, 33>;

} // namespace provider_row_test

namespace Connect {

// An explicit specialization has to be declared before anything instantiates ProviderRowOf for the
// same provider, so these rows stand above every test that builds one. The aliases above do not
// break that order, because naming a class template with its arguments does not instantiate it.
// The namespace is closed and reopened around the rows because the specialized template belongs to
// Connect.
template<>
struct ProviderRowOf<provider_row_test::EveryColumnProvider>
{
    // Each call in the chain works on the result of the one before, and constexpr makes the
    // compiler evaluate the whole row. The empty Provider types passed to Tagged only select the
    // function type; the number tells the columns apart. That matters where two columns share a
    // type: Database's second argument has tag 6 and DatabaseOperation has tag 7, both of type
    // DatabaseOperator, so swapping them would show. The yes and no columns are set against the
    // usual answers, for example MayNeedAuth(false) where the framed connectors answer yes, so a
    // column that is ignored cannot pass unnoticed.
    static constexpr ProviderRow kRow =
        ProviderRow(u"EVERY")
            .DefaultPort(u"4242")
            .SimpleDialect(ProviderAnswers::Tagged<1>(Provider::SimpleDialectFunc()))
            .FullDialect(ProviderAnswers::Tagged<2>(Provider::FullDialectFunc()))
            .DriverList(ProviderAnswers::Tagged<3>(Provider::DriverEnumerator()))
            .Parser(ProviderAnswers::Tagged<4>(Provider::ParserFunc()))
            .Database(ProviderAnswers::Tagged<5>(Provider::DatabaseConstructor()),
                ProviderAnswers::Tagged<6>(Provider::DatabaseOperator()))
            .DatabaseOperation(ProviderAnswers::Tagged<7>(Provider::DatabaseOperator()))
            .CleanUp(ProviderAnswers::Tagged<8>(Provider::ExtDestructor()))
            .ProtocolConstructor(ProviderAnswers::Tagged<9>(Provider::ProtocolConstructor()))
            .Validator(ProviderAnswers::Tagged<10>(Provider::ConnectionValidator()))
            .Keychain(ProviderAnswers::Tagged<11>(Provider::KeychainAttributeExtractor()))
            .ExtractValidation(ProviderAnswers::Tagged<12>(Provider::ExtractValidator()))
            .Impersonation(ProviderAnswers::Tagged<13>(Provider::MustImpersonateValidator()))
            .AuthOptions(&BuildSybaseIQAuthOptions)
            .IntegratedAuth(u"integrated")
            .MayNeedAuth(false)
            .Federated(true)
            .Group(UIGroupOther)
            .ExtractOnly(true)
            .AuxiliaryFeature(false)
            .Relational(false)
            .ExternalProtocol(true)
            .InitialSQL(false)
            .TabbedAuthDialog(false);
};

// Rows are found by provider type, not by their code. The second template argument, 31 here and 32
// and 33 below, makes each FullProvider a type of its own, so each can have its own specialization
// and two rows may both use the code CUBE.
template<>
struct ProviderRowOf<provider_row_test::NotRelationalProvider>
{
    // Federation and external protocols are left unstated on purpose of the check: the test
    // expects both to turn to no from this one column. Stating either here would take away what
    // the test looks at.
    static constexpr ProviderRow kRow = ProviderRow(u"CUBE").Relational(false);
};

// This row differs from the one above by a single column, so a difference between the two
// providers' answers can only come from ExternalProtocol.
template<>
struct ProviderRowOf<provider_row_test::ExternalCubeProvider>
{
    // Relational(false) alone would make the external protocol answer no, as the row above shows.
    // The stated true has to win over that derived value, whereas the federation answer, still
    // unstated, has to go on following the relational column.
    static constexpr ProviderRow kRow = ProviderRow(u"CUBE").Relational(false).ExternalProtocol(true);
};

// The provider has the same class arguments as the plain FullProvider<2> that the test sets beside
// it, which has no row in these specializations. The two therefore differ in their row and not in
// what their classes offer.
template<>
struct ProviderRowOf<provider_row_test::StatedNoneProvider>
{
    // A column stated as nullptr must stay distinct from a column left out. Left out, the template
    // looks for the function in the classes; stated as null, the answer has to be none even though
    // the classes have one. Adding a nullptr column here calls for its operation in the list of
    // the test that uses this row.
    static constexpr ProviderRow kRow =
        ProviderRow(u"NONE").DriverList(nullptr).Parser(nullptr).DatabaseOperation(nullptr).Validator(nullptr).Keychain(
            nullptr);
};

} // namespace Connect

namespace provider_row_test {

// The provider's answer to each operation the expectations name.
void ExpectAnswers(const Connect::Provider &provider, const Answers &expected)
{
    // Counts the expectations that met an operation. The loop runs over the operations and not
    // over the expectations, so an expected name that is misspelled would otherwise just never be
    // looked up.
    std::size_t compared = 0;
    for (const ProviderAnswers::Operation &operation : kOperations) {
        // The lookup goes by operation name, and an operation without an expectation is skipped.
        // That lets a test state only the few answers it is about; the connector table test
        // separately demands that all of them are stated.
        const auto answer = expected.find(operation.name);
        if (answer == expected.end())
            continue;
        // Counted before the comparison, so that a wrong answer is reported as a wrong answer and
        // does not also look like an unknown name.
        ++compared;
        // EXPECT and not ASSERT, so one run reports each differing answer of a provider. The
        // operation's name is added to the message because the two values are plain text and many
        // of them, such as "none" or "yes", would not tell which answer failed.
        EXPECT_EQ(operation.answer(provider), answer->second) << operation.name;
    }
    // With three expectations of which one is misspelled, compared ends at 2 and expected.size()
    // is 3, so the check fails. This relies on operation names being unique in kOperations: a name
    // listed twice would be counted twice for one expectation.
    EXPECT_EQ(compared, expected.size()) << "an expectation names no operation";
}

// The scalar columns are compared as text: the code EVERY comes back with a semicolon after it,
// false and true come back as no and yes, and UIGroupOther comes back as "0".
TEST(ProviderRows, EveryColumnTheRowStatesIsTheAnswerAndTheTemplatesIsNeverMade)
{
    // Building the provider makes the compiler instantiate its class with the row above, so part
    // of what this test proves is settled at compile time, before a single answer is compared.
    const EveryColumnProvider provider;
    // The expected functions are made with the same tag numbers as in the row, so a match shows
    // that the answer came from exactly that column. The Database column supplies two answers: tag
    // 5 is the constructor and tag 6 the destructor, while tag 7 from DatabaseOperation is the
    // operator. The answers without a column come from StaticsOnlyProtocol, NoValidatorFormatter
    // and the template, which shows that a full row does not shut out the classes.
    ExpectAnswers(provider,
        {
            {"GetShortCode", "EVERY;"},
            {"GetDefaultPortNumber", "4242"},
            {"GetSimpleDialectFunc", FunctionText(Tagged<1>(Connect::Provider::SimpleDialectFunc()))},
            {"GetFullDialectFunc", FunctionText(Tagged<2>(Connect::Provider::FullDialectFunc()))},
            {"GetDriverEnumerator", FunctionText(Tagged<3>(Connect::Provider::DriverEnumerator()))},
            {"GetParserFunc", FunctionText(Tagged<4>(Connect::Provider::ParserFunc()))},
            {"GetDatabaseConstructor", FunctionText(Tagged<5>(Connect::Provider::DatabaseConstructor()))},
            {"GetDatabaseDestructor", FunctionText(Tagged<6>(Connect::Provider::DatabaseOperator()))},
            {"GetDatabaseOperator", FunctionText(Tagged<7>(Connect::Provider::DatabaseOperator()))},
            {"GetExtDestructor", FunctionText(Tagged<8>(Connect::Provider::ExtDestructor()))},
            {"GetProtocolConstructor", FunctionText(Tagged<9>(Connect::Provider::ProtocolConstructor()))},
            {"GetConnectionValidator", FunctionText(Tagged<10>(Connect::Provider::ConnectionValidator()))},
            {"GetKeychainAttributeExtractor",
                FunctionText(Tagged<11>(Connect::Provider::KeychainAttributeExtractor()))},
            {"GetExtractValidator", FunctionText(Tagged<12>(Connect::Provider::ExtractValidator()))},
            {"GetMustImpersonateValidator", FunctionText(Tagged<13>(Connect::Provider::MustImpersonateValidator()))},
            {"GetSupportedAuthOptions", "2"},
            {"GetAuthAttribute", TString(SybaseIQConstants::valueClassAttr).toUtf8()},
            {"GetAuthOption", "2"},
            {"IntegratedAuthAttr", "integrated"},
            {"MayNeedAuth", "no"},
            {"CanParticipateInFederatedConnection", "yes"},
            {"GetUIGroupPreference", "0"},
            {"IsExtractOnly", "yes"},
            {"SupportsAuxiliaryFeature", "no"},
            {"IsRelational", "no"},
            {"IsExternalProtocolSupported", "yes"},
            {"SupportsInitialSQL", "no"},
            {"SupportsTabbedAuthDialog", "no"},
            // No column: the classes' and the template's.
            {"GetBitnessDetector", FunctionText(&StaticsOnlyProtocol::DetectDriverBitness)},
            {"GetConnectionMatcher", FunctionText(&StaticsOnlyProtocol::MatchesConnectionAttr)},
            {"GetConnectionNormalizer", FunctionText(&StaticsOnlyProtocol::NormalizeConnectionInfo)},
            {"GetDataPropertyFormatter", FunctionText(&NoValidatorFormatter::FormatProperties)},
            {"GetConnectionConfigFactory", "type 3"},
            {"CanInstantiateProtocol", "yes"},
            {"ShouldBuildPresModel", "yes"},
            {"GetUISortPreference", "1"},
            {"GetConnectionType", "2"},
        });
    // The built options are the row's own, made once for the class.
    EXPECT_EQ(&provider.GetSupportedAuthOptions(), &EveryColumnProvider().GetSupportedAuthOptions());
    // Looks inside the options after the address comparison, which would hold for any shared map.
    // The entry for AuthDatabase must carry the looked-up string, so the map really is the one
    // built by the function in the AuthOptions column.
    EXPECT_EQ(provider.GetSupportedAuthOptions().at(AuthenticationEnums::AuthDatabase).second, LookupTStr(492484766));
    // Has to stay last, because it covers all the reads above it. Asking a provider for a function
    // is expected to hand the function over and not to call it, so the counter kept beside the
    // tagged functions must still be zero after every answer was collected.
    EXPECT_EQ(ProviderAnswers::g_taggedCalled, 0);
}

// Two rows that differ in one column are compared here: the first leaves both dependent answers to
// be derived, the second states one of them.
TEST(ProviderRows, TheDerivedAnswersFollowAStatedRelationalColumnUnlessStatedThemselves)
{
    const NotRelationalProvider cube;
    // The row states only its code and Relational(false). The first three answers show the column
    // and the two that follow from it. The remaining ones are controls: the code is the row's, and
    // the port, the sign-in answer and the group stay as they are for a provider whose row says
    // nothing about them.
    ExpectAnswers(cube,
        {{"IsRelational", "no"}, {"CanParticipateInFederatedConnection", "no"}, {"IsExternalProtocolSupported", "no"},
            {"GetShortCode", "CUBE;"}, {"GetDefaultPortNumber", ""}, {"MayNeedAuth", "yes"},
            {"GetUIGroupPreference", "2"}});
    const ExternalCubeProvider external;
    // Only the external protocol answer turns to yes. Federation stays no, which shows that
    // stating one derived answer does not switch off the derivation of the other.
    ExpectAnswers(external,
        {{"IsRelational", "no"}, {"CanParticipateInFederatedConnection", "no"},
            {"IsExternalProtocolSupported", "yes"}});
    // The support question takes an executable type, so the single answer compared above does not
    // settle it. A stated column must hold whichever of these four types asks.
    for (Connect::ExecutableType executable : {Connect::ExecutableDesktop, Connect::ExecutableServer,
             Connect::ExecutableDataServer, Connect::ExecutableSyncClient})
        EXPECT_TRUE(external.IsExternalProtocolSupported(executable));
}

TEST(ProviderRows, AFunctionStatedAsNoneIsNoneWhereTheClassesHaveOne)
{
    // The control provider. Without it a "none" from the other provider could simply mean that the
    // classes lack the function, and the test would prove nothing about the row.
    const FullProvider<2> plain;
    const StatedNoneProvider none;
    // These five operations correspond to the five nullptr columns of the row: DriverList, Parser,
    // DatabaseOperation, Validator and Keychain. The names must be spelled exactly as in
    // kOperations, since a check runs only when a name matches.
    for (const char *operation : {"GetDriverEnumerator", "GetParserFunc", "GetDatabaseOperator",
             "GetConnectionValidator", "GetKeychainAttributeExtractor"}) {
        // Both checks below compare against the same word, so the trace is what tells which of the
        // five operations failed.
        SCOPED_TRACE(operation);
        // The operations are searched by name because the test needs the entry itself: its answer
        // function is called for two different providers.
        for (const ProviderAnswers::Operation &each : kOperations) {
            // Wrapping the loop's name in std::string makes this a comparison of characters. Two
            // plain character pointers would be compared by address, which says nothing about
            // equal text.
            if (each.name != std::string(operation))
                continue;
            // The first check establishes that the classes do offer the function, the second that
            // the row's null hides it. Only both together show the difference between stated as
            // none and not stated.
            EXPECT_NE(each.answer(plain), "none");
            EXPECT_EQ(each.answer(none), "none");
        }
    }
}

// Each connector's answers as the connector table gives them; an operation left out answers as
// the template does for the row's classes (checked against the classes' statics here).
struct ConnectorRowCase
{
    // Used only to label failures through SCOPED_TRACE. The cases give string literals, which live
    // for the whole run, so a plain pointer is enough.
    const char *name;
    // Held through the base class so that providers of different types fit into one vector. The
    // pointer takes the object straight from new, and it is shared when the vector copies its
    // cases out of the braced list, so each provider lives as long as the case that holds it.
    RefCntPtr<Connect::Provider> provider;
    // Keyed by operation name, with every answer turned into text. The table test requires one
    // entry for each operation in kOperations, so a case may not leave out an answer because it
    // seems unimportant.
    Answers answers;
};

// The answers of a connector on the connector frame: the template's for its classes, with the
// row's code, port and keychain extractor, and the driver list where the protocol has one.
template<class Connection, class Protocol, class Formatter>
Answers FramedConnectorAnswers(
    StringId nameId, const char *code, const char16_t *port, std::string driverList, std::string keychain)
{
    // Answers tied to a base class are written with that base: the matcher with SQLODBCProtocol,
    // the database operator with ProtocolBase, and the file and resolve functions with
    // DataClassFormatter. The others are named through the template arguments, so they also find
    // statics that a class inherits. A connector whose class answers with another matcher or
    // operator has to replace that entry, as Athena does. The code gets its semicolon here, so
    // DRILL is passed and "DRILL;" is expected. The driver list and keychain extractor arrive
    // already as text, with "none" for a connector that has none.
    return {
        {"CanInstantiateProtocol", "yes"},
        {"CanParticipateInFederatedConnection", "yes"},
        {"GetConnectionType", "2"},
        {"GetDefaultPortNumber", TString(port).toUtf8()},
        {"GetShortCode", std::string(code) + ";"},
        {"GetUIGroupPreference", "2"},
        {"GetUISortPreference", "1"},
        {"GetSimpleDialectFunc", FunctionText(&Connection::GetDialectForVersion)},
        {"GetFullDialectFunc", "none"},
        {"GetDataConnectionConstructor", FunctionText(&Connect::factories::CreateConnection<Connection>)},
        {"Describe", LookupTStr(nameId).toUtf8()},
        {"Describe(argument)", LookupTStr(nameId, TString(u"Sales")).toUtf8()},
        {"GetDriverEnumerator", driverList},
        {"GetParserFunc", "none"},
        {"GetDataUploader", "none"},
        {"GetDataDownloader", "none"},
        {"GetConnectionConfigFactory", "type 2"},
        {"GetBitnessDetector", FunctionText(&Protocol::DetectDriverBitness)},
        {"GetCollationConstructor", "none"},
        {"GetConnectionMatcher", FunctionText(&SQLODBCProtocol::MatchesConnectionAttr)},
        {"GetConnectionNormalizer", FunctionText(&Protocol::NormalizeConnectionInfo)},
        {"GetDatabaseConstructor", "none"},
        {"GetDatabaseOperator", FunctionText(&ProtocolBase::ConfigureDatabase)},
        {"GetDatabaseDestructor", "none"},
        {"GetExtDestructor", "none"},
        {"GetProtocolConstructor",
            FunctionText(&Connect::factories::ConstructProtocolWith<&Connect::factories::CreateProtocol<Protocol>>)},
        {"GetConnectionValidator", FunctionText(&Formatter::ValidateConnectionImpl)},
        {"GetKeychainAttributeExtractor", keychain},
        {"GetExtractValidator", "none"},
        {"GetDataPropertyFormatter", FunctionText(&Formatter::FormatProperties)},
        {"GetTableNameFormatter", FunctionText(&Formatter::FormatTableName)},
        {"GetConnectionGetFiles", FunctionText(&DataClassFormatter::GetConnectionFiles)},
        {"GetConnectionFormatter", FunctionText(&Formatter::OutputConnection)},
        {"GetResolveConnectionFunc", FunctionText(&DataClassFormatter::ResolveConnection)},
        {"GetNormaliseConnectionFunc", FunctionText(&Formatter::NormaliseConnection)},
        {"GetMigrationQuery", "none"},
        {"GetMigratorFunction", "none"},
        {"GetAttributeTranslator", "none"},
        {"GetAuthAttribute", ""},
        {"GetAuthOption", "0"},
        {"GetSupportedAuthOptions", "0"},
        {"IntegratedAuthAttr", ""},
        {"GetMustImpersonateValidator", "none"},
        {"GetTempDatabaseGenerator", "none"},
        {"IsExtractOnly", "no"},
        {"SupportsAuxiliaryFeature", "yes"},
        {"IsRelational", "yes"},
        {"IsExternalProtocolSupported", "yes"},
        {"HasReservedTrait", "no"},
        {"MayNeedAuth", "yes"},
        {"ShouldBuildPresModel", "yes"},
        {"SupportsInitialSQL", "yes"},
        {"SupportsTabbedAuthDialog", "yes"},
    };
}

// A Hive-family connector: the framed answers with its sign-in options, their integrated value and
// the family's parser where it has one; no driver list and no keychain extractor of its own.
template<class Connection, class Protocol, class Formatter>
Answers HiveFamilyAnswers(StringId nameId, const char *code, const char16_t *port, std::string parser,
    std::size_t authOptions, std::string integrated)
{
    // Starts from the frame with "none" for both the driver list and the keychain extractor, then
    // replaces three entries. All other differences between the family's connectors must come in
    // through the three class arguments.
    Answers answers = FramedConnectorAnswers<Connection, Protocol, Formatter>(nameId, code, port, "none", "none");
    // The parser comes in as text because not every caller has one: Presto and Spark pass "none",
    // the other callers the text of HiveParser::ParseConnection.
    answers["GetParserFunc"] = parser;
    // The frame's value here is "0". The number is turned into text because answers are compared
    // as text, so a caller's 9 becomes "9".
    answers["GetSupportedAuthOptions"] = std::to_string(authOptions);
    // Presto passes an empty string, which is also the frame's value, while the other callers pass
    // "kerberos". Writing through the index operator replaces the entry the frame made; a
    // misspelled key would add a new one instead, and the table test's size check would then fail.
    answers["IntegratedAuthAttr"] = integrated;
    return answers;
}

// A MySQL-family connector: the frame's answers on port 3306 with the family's keychain extractor,
// and the family's database functions where the connector has them.
template<class Connection, class Protocol, class Formatter>
Answers MySQLFamilyAnswers(StringId nameId, const char *code, std::string driverList, bool withDatabase)
{
    // The port is fixed as text and the keychain extractor is named through MySQLBaseConnection,
    // so every caller gets the same two answers. The driver list stays a parameter because MySQL
    // names its own function and the others name the one in MySQLFamily. It is moved because it is
    // a by-value copy that is not used again here.
    Answers answers = FramedConnectorAnswers<Connection, Protocol, Formatter>(nameId, code, u"3306",
        std::move(driverList), FunctionText(&MySQLBaseConnection::ExtractUnknownKeychainAttributes));
    // The flag decides about making and dropping a database only. With false both entries keep the
    // frame's "none"; in either case the database operator keeps the frame's
    // ProtocolBase::ConfigureDatabase.
    if (withDatabase) {
        // Constructor and destructor are set together, so no caller can expect one of them without
        // the other.
        answers["GetDatabaseConstructor"] = FunctionText(&Connect::mysqlfamily::CreateDatabase);
        // Named through the family's base protocol. MySQLAnswers replaces this entry afterwards
        // with the function named through its own protocol class.
        answers["GetDatabaseDestructor"] = FunctionText(&MySQLBaseODBCProtocol::DropDatabase);
    }
    return answers;
}

Answers MySQLAnswers()
{
    // The family's answers come first and MySQL's own are written over them. The last argument is
    // true, so the family's database functions are already in the map when the assignments below
    // run.
    Answers answers = MySQLFamilyAnswers<MySQLConnection, MySQLODBCProtocol, MySQLFormatter>(
        110913119, "MYSQL", FunctionText(&MySQLODBCProtocol::EnumerateSupportedDrivers), true);
    // The frame expects no full dialect function, so a connector that has one must say so. The
    // simple dialect entry is left alone: the provider answers with both.
    answers["GetFullDialectFunc"] = FunctionText(&MySQLConnection::GetFullDialect);
    // The frame expects a factory around the generic CreateProtocol. The creator is a template
    // argument of ConstructProtocolWith, so another creator means another function, and the
    // expected text has to be made from exactly the creator the row uses.
    answers["GetProtocolConstructor"] =
        FunctionText(&Connect::factories::ConstructProtocolWith<&MySQLODBCProtocol::NewProtocol>);
    // The frame's value is "none". In the table, SQL Server is the other connector that is
    // expected to have an extract validator.
    answers["GetExtractValidator"] = FunctionText(&MySQLFormatter::ValidateExtractFile);
    // Must come after the call to the family helper, which has already written
    // MySQLBaseODBCProtocol's function under this key.
    answers["GetDatabaseDestructor"] = FunctionText(&MySQLODBCProtocol::DropDatabase);
    return answers;
}

// Google's instances are made in its console: no database functions; a cloud connection.
Answers GoogleCloudSQLAnswers()
{
    // Passing false leaves the database constructor and destructor at the frame's "none". The port
    // 3306 and the family's keychain extractor still apply.
    Answers answers = MySQLFamilyAnswers<GoogleCloudSQLConnection, GoogleCloudSQLODBCProtocol, GoogleCloudSQLFormatter>(
        1620046050, "GOOGCS", FunctionText(&MySQLFamily::EnumerateSupportedDrivers), false);
    // The frame expects "2" here, so this connector would fail without its own value.
    answers["GetConnectionType"] = "3";
    answers["GetFullDialectFunc"] = FunctionText(&GoogleCloudSQLConnection::GetFullDialect);
    // The false passed above does not reach this entry: the frame fills in
    // ProtocolBase::ConfigureDatabase for every connector, so it has to be set to "none"
    // separately.
    answers["GetDatabaseOperator"] = "none";
    answers["SupportsTabbedAuthDialog"] = "no";
    return answers;
}

// Answers with some of them replaced.
Answers Overriding(Answers answers, const Answers &replaced)
{
    // Uses at and not the index operator, so an override can only replace an answer that exists. A
    // misspelled operation throws std::out_of_range instead of quietly adding an entry, and the
    // number of answers stays what the table test asks for.
    for (const auto &[operation, answer] : replaced)
        answers.at(operation) = answer;
    // The map was taken by value, so the changes are made to this function's own copy and a
    // caller's map is left untouched.
    return answers;
}

// The framed answers but for the factory: ParAccel's protocols come from its retrying NewProtocol.
Answers ParAccelAnswers()
{
    // All arguments other than the factory fit the frame: the port from the constants, the driver
    // list from the protocol and the keychain extractor from the connection.
    Answers answers = FramedConnectorAnswers<ParAccelConnection, ParAccelODBCProtocol, ParAccelFormatter>(494625337,
        "PADB", ParAccelConstants::valueDefaultPort, FunctionText(&ParAccelODBCProtocol::EnumerateSupportedDrivers),
        FunctionText(&ParAccelConnection::ExtractUnknownKeychainAttributes));
    // Replaces the frame's factory around CreateProtocol. NewProtocol is a different template
    // argument and therefore gives a different function, so leaving the frame's entry in place
    // would make the comparison fail.
    answers["GetProtocolConstructor"] =
        FunctionText(&Connect::factories::ConstructProtocolWith<&ParAccelODBCProtocol::NewProtocol>);
    return answers;
}

// Every call makes new providers and works out the expected texts anew. The descriptions are
// looked up by string id at that moment, so they follow the loaded strings and are not fixed
// wording; the fixed wording of one connector is checked in the last test.
std::vector<ConnectorRowCase> ConnectorRowCases()
{
    // A case is written in one of three ways: a frame or family helper alone, a helper with some
    // answers replaced, or the full list of answers. PostgreSQL, Progress OpenEdge, RedShift and
    // SQL Server are written in full, so a change to a template default has to be made in the
    // frame and in those four as well. Some differences are easy to miss: DataStax expects Hive's
    // dialect function and Athena expects Presto's, and SQL Server expects no database operator
    // where the frame has ProtocolBase::ConfigureDatabase.
    return {
        {"DataStax", new Connect::DataStaxProvider(),
            Overriding(FramedConnectorAnswers<DataStaxConnection, DataStaxProtocol, DataStaxFormatter>(
                           469226323, "DTSX", DataStaxConstants::valueDefaultPort, "none", "none"),
                {{"GetSimpleDialectFunc", FunctionText(&HiveConnection::GetDialectForVersion)},
                    {"MayNeedAuth", "no"}})},
        {"Drill", new Connect::DrillProvider(),
            Overriding(FramedConnectorAnswers<DrillConnection, DrillProtocol, DrillFormatter>(922922914, "DRILL",
                           u"31010", "none", FunctionText(&DrillConnection::ExtractUnknownKeychainAttributes)),
                {{"GetConnectionValidator", FunctionText(&DrillConnection::ValidateConnection)},
                    {"GetSupportedAuthOptions", "2"}, {"SupportsInitialSQL", "no"}})},
        {"SharePoint Lists", new Connect::SharepointListsProvider(),
            Overriding(FramedConnectorAnswers<SharepointListsConnection, SharepointListsODBCProtocol,
                           SharepointListsFormatter>(228877368, "SHAREPOINT", u"", "none",
                           FunctionText(&SharepointListsConnection::ExtractUnknownKeychainAttributes)),
                {{"GetConnectionValidator", FunctionText(&SharepointListsConnection::ValidateConnection)},
                    {"CanParticipateInFederatedConnection", "no"}, {"IsExtractOnly", "yes"}, {"GetAuthOption", "10"},
                    {"GetSupportedAuthOptions", "5"},
                    {"IntegratedAuthAttr", TString(SharepointListsConstants::valueAuthIntegrated).toUtf8()},
                    {"SupportsInitialSQL", "no"}, {"SupportsTabbedAuthDialog", "no"}})},
        {"Athena", new Connect::AthenaProvider(),
            Overriding(
                FramedConnectorAnswers<AthenaConnection, AthenaJDBCProtocol, AthenaFormatter>(802192736, "ATHENA",
                    AthenaConstants::valueDefaultPort, FunctionText(&JDBCProtocol::EnumerateSupportedDrivers), "none"),
                // Its configuration keeps the base's connection type.
                {{"GetConnectionConfigFactory", "type 0"},
                    {"GetSimpleDialectFunc", FunctionText(&PrestoConnection::GetDialectForVersion)},
                    {"GetBitnessDetector", FunctionText(&JDBCProtocol::DetectDriverBitness)},
                    {"GetConnectionMatcher", FunctionText(&JDBCProtocol::MatchesConnectionAttr)},
                    {"GetConnectionValidator", "none"}})},
        {"PostgreSQL", new Connect::PostgreSQLProvider(),
            {
                {"CanInstantiateProtocol", "yes"},
                {"CanParticipateInFederatedConnection", "yes"},
                {"GetConnectionType", "2"},
                {"GetDefaultPortNumber", TString(PostgreSQLConstants::valueDefaultPort).toUtf8()},
                {"GetShortCode", "POSTG;"},
                {"GetUIGroupPreference", "2"},
                {"GetUISortPreference", "1"},
                {"GetSimpleDialectFunc", FunctionText(&PostgreSQLConnection::GetDialectForVersion)},
                {"GetFullDialectFunc", "none"},
                {"GetDataConnectionConstructor",
                    FunctionText(&Connect::factories::CreateConnection<PostgreSQLConnection>)},
                {"Describe", LookupTStr(507705223).toUtf8()},
                {"Describe(argument)", LookupTStr(507705223, TString(u"Sales")).toUtf8()},
                {"GetDriverEnumerator", FunctionText(&PostgresProtocolDispatcher::EnumerateSupportedDrivers)},
                {"GetParserFunc", "none"},
                {"GetDataUploader", "none"},
                {"GetDataDownloader", "none"},
                {"GetConnectionConfigFactory", "type 2"},
                {"GetBitnessDetector", FunctionText(&PostgresProtocolDispatcher::DetectDriverBitness)},
                {"GetCollationConstructor", "none"},
                {"GetConnectionMatcher", FunctionText(&PostgresProtocolDispatcher::MatchesConnectionAttr)},
                {"GetConnectionNormalizer", FunctionText(&PostgresProtocolDispatcher::NormalizeConnectionInfo)},
                {"GetDatabaseConstructor", "none"},
                {"GetDatabaseOperator", FunctionText(&ProtocolBase::ConfigureDatabase)},
                {"GetDatabaseDestructor", "none"},
                {"GetExtDestructor", "none"},
                {"GetProtocolConstructor", FunctionText(Connect::kPostgreSQLProtocolConstructor)},
                {"GetConnectionValidator", FunctionText(&PostgreSQLFormatter::ValidateConnectionImpl)},
                {"GetKeychainAttributeExtractor",
                    FunctionText(&PostgreSQLConnection::ExtractUnknownKeychainAttributes)},
                {"GetExtractValidator", "none"},
                {"GetDataPropertyFormatter", FunctionText(&PostgreSQLFormatter::FormatProperties)},
                {"GetTableNameFormatter", FunctionText(&PostgreSQLFormatter::FormatTableName)},
                {"GetConnectionGetFiles", FunctionText(&DataClassFormatter::GetConnectionFiles)},
                {"GetConnectionFormatter", FunctionText(&PostgreSQLFormatter::OutputConnection)},
                {"GetResolveConnectionFunc", FunctionText(&DataClassFormatter::ResolveConnection)},
                {"GetNormaliseConnectionFunc", FunctionText(&PostgreSQLFormatter::NormaliseConnection)},
                {"GetMigrationQuery", "none"},
                {"GetMigratorFunction", "none"},
                {"GetAttributeTranslator", "none"},
                {"GetAuthAttribute", ""},
                {"GetAuthOption", "0"},
                {"GetSupportedAuthOptions", "0"},
                {"IntegratedAuthAttr", ""},
                {"GetMustImpersonateValidator", "none"},
                {"GetTempDatabaseGenerator", "none"},
                {"IsExtractOnly", "no"},
                {"SupportsAuxiliaryFeature", "yes"},
                {"IsRelational", "yes"},
                {"IsExternalProtocolSupported", "yes"},
                {"HasReservedTrait", "no"},
                {"MayNeedAuth", "yes"},
                {"ShouldBuildPresModel", "yes"},
                {"SupportsInitialSQL", "yes"},
                {"SupportsTabbedAuthDialog", "yes"},
            }},
        {"Progress OpenEdge", new Connect::ProgressOpenEdgeProvider(),
            {
                {"CanInstantiateProtocol", "yes"},
                {"CanParticipateInFederatedConnection", "yes"},
                {"GetConnectionType", "2"},
                {"GetDefaultPortNumber", TString(ProgressOpenEdgeConstants::valueDefaultPort).toUtf8()},
                {"GetShortCode", "PGOE;"},
                {"GetUIGroupPreference", "2"},
                {"GetUISortPreference", "1"},
                {"GetSimpleDialectFunc", FunctionText(&ProgressOpenEdgeConnection::GetBaseDialect)},
                {"GetFullDialectFunc", "none"},
                {"GetDataConnectionConstructor",
                    FunctionText(&Connect::factories::CreateConnection<ProgressOpenEdgeConnection>)},
                {"Describe", LookupTStr(1142413802).toUtf8()},
                {"Describe(argument)", LookupTStr(1142413802, TString(u"Sales")).toUtf8()},
                {"GetDriverEnumerator", FunctionText(&ProgressOpenEdgeODBCProtocol::EnumerateSupportedDrivers)},
                {"GetParserFunc", "none"},
                {"GetDataUploader", "none"},
                {"GetDataDownloader", "none"},
                {"GetConnectionConfigFactory", "type 2"},
                {"GetBitnessDetector", FunctionText(&ProgressOpenEdgeODBCProtocol::DetectDriverBitness)},
                {"GetCollationConstructor", "none"},
                {"GetConnectionMatcher", FunctionText(&SQLODBCProtocol::MatchesConnectionAttr)},
                {"GetConnectionNormalizer", FunctionText(&ProgressOpenEdgeODBCProtocol::NormalizeConnectionInfo)},
                {"GetDatabaseConstructor", "none"},
                {"GetDatabaseOperator", FunctionText(&ProtocolBase::ConfigureDatabase)},
                {"GetDatabaseDestructor", "none"},
                {"GetExtDestructor", "none"},
                {"GetProtocolConstructor",
                    FunctionText(
                        &Connect::factories::ConstructProtocolWith<&ProgressOpenEdgeODBCProtocol::NewProtocol>)},
                {"GetConnectionValidator", FunctionText(&ProgressOpenEdgeFormatter::ValidateConnectionImpl)},
                {"GetKeychainAttributeExtractor", FunctionText(&ProgressOpenEdgeConnection::ExtractKeychainAttributes)},
                {"GetExtractValidator", "none"},
                {"GetDataPropertyFormatter", FunctionText(&ProgressOpenEdgeFormatter::FormatProperties)},
                {"GetTableNameFormatter", FunctionText(&ProgressOpenEdgeFormatter::FormatTableName)},
                {"GetConnectionGetFiles", FunctionText(&DataClassFormatter::GetConnectionFiles)},
                {"GetConnectionFormatter", FunctionText(&ProgressOpenEdgeFormatter::OutputConnection)},
                {"GetResolveConnectionFunc", FunctionText(&DataClassFormatter::ResolveConnection)},
                {"GetNormaliseConnectionFunc", FunctionText(&ProgressOpenEdgeFormatter::NormaliseConnection)},
                {"GetMigrationQuery", "none"},
                {"GetMigratorFunction", "none"},
                {"GetAttributeTranslator", "none"},
                {"GetAuthAttribute", ""},
                {"GetAuthOption", "0"},
                {"GetSupportedAuthOptions", "0"},
                {"IntegratedAuthAttr", ""},
                {"GetMustImpersonateValidator", "none"},
                {"GetTempDatabaseGenerator", "none"},
                {"IsExtractOnly", "no"},
                {"SupportsAuxiliaryFeature", "yes"},
                {"IsRelational", "yes"},
                {"IsExternalProtocolSupported", "yes"},
                {"HasReservedTrait", "no"},
                {"MayNeedAuth", "yes"},
                {"ShouldBuildPresModel", "yes"},
                {"SupportsInitialSQL", "yes"},
                {"SupportsTabbedAuthDialog", "yes"},
            }},
        {"EXASolution", new Connect::EXASolutionProvider(),
            FramedConnectorAnswers<EXASolutionConnection, EXASolutionProtocol, EXASolutionFormatter>(
                839011219, "EXASOL", EXASolutionConstants::valueDefaultPort, "none", "none")},
        {"Kognitio", new Connect::KognitioProvider(),
            FramedConnectorAnswers<KognitioConnection, KognitioODBCProtocol, KognitioFormatter>(1703872503, "KOGN",
                KognitioConstants::valueDefaultPort, FunctionText(&KognitioODBCProtocol::EnumerateSupportedDrivers),
                FunctionText(&KognitioConnection::ExtractUnknownKeychainAttributes))},
        {"MonetDB", new Connect::MonetDBProvider(),
            FramedConnectorAnswers<MonetDBConnection, MonetDBODBCProtocol, MonetDBFormatter>(1070720588, "MONET",
                u"50000", FunctionText(&MonetDBODBCProtocol::EnumerateSupportedDrivers),
                FunctionText(&MonetDBConnection::ExtractUnknownKeychainAttributes))},
        {"Informatica", new Connect::InformaticaProvider(),
            FramedConnectorAnswers<InformaticaConnection, InformaticaProtocol, InformaticaFormatter>(
                1037735182, "INFDS", InformaticaConstants::valueDefaultPort, "none", "none")},
        {"Greenplum", new Connect::GreenplumProvider(),
            FramedConnectorAnswers<GreenplumConnection, GreenplumODBCProtocol, GreenplumFormatter>(1840725206, "GRPLM",
                GreenplumConstants::valueDefaultPort, FunctionText(&GreenplumODBCProtocol::EnumerateSupportedDrivers),
                FunctionText(&GreenplumConnection::ExtractUnknownKeychainAttributes))},
        {"MarkLogic", new Connect::MarkLogicProvider(),
            FramedConnectorAnswers<MarkLogicConnection, MarkLogicODBCProtocol, MarkLogicFormatter>(1612327718, "MARKLG",
                MarkLogicConstants::valueDefaultPort, FunctionText(&MarkLogicODBCProtocol::EnumerateSupportedDrivers),
                FunctionText(&MarkLogicConnection::ExtractUnknownKeychainAttributes))},
        {"ParAccel", new Connect::ParAccelProvider(), ParAccelAnswers()},
        {"Snowflake", new Connect::SnowflakeProvider(),
            FramedConnectorAnswers<SnowflakeConnection, SnowflakeProtocol, SnowflakeFormatter>(
                1831764079, "SNOW", u"", "none", FunctionText(&SnowflakeConnection::ExtractUnknownKeychainAttributes))},
        {"AWSEMR", new Connect::AWSEMRProvider(),
            HiveFamilyAnswers<AWSEMRConnection, AWSEMRProtocol, AWSEMRFormatter>(1483023837, "AWSEMR",
                AWSEMRConstants::valueDefaultPort, FunctionText(&HiveParser::ParseConnection), 9, "kerberos")},
        // The Hive class is Cloudera's; its dialect function is the family's.
        {"Hive", new Connect::HiveProvider(),
            HiveFamilyAnswers<ClouderaHiveConnection, ClouderaHiveProtocol, HiveFormatter>(785740815, "HIVE",
                HiveConstants::valueDefaultPort, FunctionText(&HiveParser::ParseConnection), 9, "kerberos")},
        {"Splunk", new Connect::SplunkProvider(),
            FramedConnectorAnswers<SplunkConnection, SplunkProtocol, SplunkFormatter>(
                828397259, "SPLNK", SplunkConstants::valueDefaultPort, "none", "none")},
        {"HortonWorks", new Connect::HortonWorksProvider(),
            HiveFamilyAnswers<HortonWorksConnection, HortonWorksProtocol, HortonWorksFormatter>(1233173127, "HRTN",
                HortonWorksConstants::valueDefaultPort, FunctionText(&HiveParser::ParseConnection), 9, "kerberos")},
        {"MapR", new Connect::MapRProvider(),
            HiveFamilyAnswers<MapRConnection, MapRProtocol, MapRFormatter>(1991513701, "MAPR",
                MapRConstants::valueDefaultPort, FunctionText(&HiveParser::ParseConnection), 9, "kerberos")},
        // Its factory builds with the current driver; the class registration's tries each one.
        {"Presto", new Connect::PrestoProvider(),
            HiveFamilyAnswers<PrestoConnection, PrestoProtocol, PrestoFormatter>(
                1713691641, "PRESTO", PrestoConstants::valueDefaultPort, "none", 1, "")},
        {"Spark", new Connect::SparkProvider(),
            HiveFamilyAnswers<SparkConnection, SparkProtocol, SparkFormatter>(
                400838066, "SPARK", SparkConstants::valueDefaultPort, "none", 9, "kerberos")},
        {"MySQL", new Connect::MySQLProvider(), MySQLAnswers()},
        {"MariaDB", new Connect::MariaDBProvider(),
            MySQLFamilyAnswers<MariaDBConnection, MariaDBProtocol, MariaDBFormatter>(
                1313690876, "MARIADB", FunctionText(&MySQLFamily::EnumerateSupportedDrivers), true)},
        {"Aurora", new Connect::AuroraProvider(),
            MySQLFamilyAnswers<AuroraConnection, AuroraODBCProtocol, AuroraFormatter>(
                2027567753, "AURORA", FunctionText(&MySQLFamily::EnumerateSupportedDrivers), true)},
        {"MemSQL", new Connect::MemSQLProvider(),
            MySQLFamilyAnswers<MemSQLConnection, MemSQLODBCProtocol, MemSQLFormatter>(
                1864691109, "MEMSQL", FunctionText(&MySQLFamily::EnumerateSupportedDrivers), true)},
        {"Google Cloud SQL", new Connect::GoogleCloudSQLProvider(), GoogleCloudSQLAnswers()},
        {"Sybase ASE", new Connect::SybaseASEProvider(),
            [] {
                // The lambda is called on the spot, so the case can adjust one framed answer
                // without a named helper. The result is the same kind of map that Overriding
                // returns.
                Answers answers = FramedConnectorAnswers<SybaseASEConnection, SybaseASEProtocol, SybaseASEFormatter>(
                    402984835, "SYBADP", SybaseASEConstants::valueDefaultPort, "none", "none");
                // The frame says "none", and so does every other case in this table; Sybase ASE is
                // the only connector here expected to have an impersonation check.
                answers["GetMustImpersonateValidator"] = FunctionText(&SybaseASEProtocol::MustImpersonate);
                // The closing parentheses after the lambda run it, so the case stores the finished
                // map and not the lambda.
                return answers;
            }()},
        {"RedShift", new Connect::RedShiftProvider(),
            {
                {"CanInstantiateProtocol", "yes"},
                {"CanParticipateInFederatedConnection", "yes"},
                {"GetConnectionType", "2"},
                {"GetDefaultPortNumber", TString(RedShiftConstants::valueDefaultPort).toUtf8()},
                {"GetShortCode", "AMZNR;"},
                {"GetUIGroupPreference", "2"},
                {"GetUISortPreference", "1"},
                {"GetSimpleDialectFunc", FunctionText(&RedShiftConnection::GetDialectForVersion)},
                {"GetFullDialectFunc", "none"},
                {"GetDataConnectionConstructor",
                    FunctionText(&Connect::factories::CreateConnection<RedShiftConnection>)},
                {"Describe", LookupTStr(735624517).toUtf8()},
                {"Describe(argument)", LookupTStr(735624517, TString(u"Sales")).toUtf8()},
                {"GetDriverEnumerator", "none"},
                {"GetParserFunc", "none"},
                {"GetDataUploader", "none"},
                {"GetDataDownloader", "none"},
                {"GetConnectionConfigFactory", "type 2"},
                {"GetBitnessDetector", FunctionText(&RedShiftProtocol::DetectDriverBitness)},
                {"GetCollationConstructor", "none"},
                {"GetConnectionMatcher", FunctionText(&RedShiftProtocol::MatchesConnectionAttr)},
                {"GetConnectionNormalizer", FunctionText(&RedShiftProtocol::NormalizeConnectionInfo)},
                {"GetDatabaseConstructor", "none"},
                {"GetDatabaseOperator", FunctionText(&ProtocolBase::ConfigureDatabase)},
                {"GetDatabaseDestructor", "none"},
                {"GetExtDestructor", "none"},
                {"GetProtocolConstructor",
                    FunctionText(&Connect::factories::ConstructProtocolWith<&RedShiftProtocol::NewProtocol>)},
                {"GetConnectionValidator", FunctionText(&RedShiftFormatter::ValidateConnectionImpl)},
                {"GetKeychainAttributeExtractor", FunctionText(&RedShiftConnection::ExtractUnknownKeychainAttributes)},
                {"GetExtractValidator", "none"},
                {"GetDataPropertyFormatter", FunctionText(&RedShiftFormatter::FormatProperties)},
                {"GetTableNameFormatter", FunctionText(&RedShiftFormatter::FormatTableName)},
                {"GetConnectionGetFiles", FunctionText(&DataClassFormatter::GetConnectionFiles)},
                {"GetConnectionFormatter", FunctionText(&RedShiftFormatter::OutputConnection)},
                {"GetResolveConnectionFunc", FunctionText(&DataClassFormatter::ResolveConnection)},
                {"GetNormaliseConnectionFunc", FunctionText(&RedShiftFormatter::NormaliseConnection)},
                {"GetMigrationQuery", "none"},
                {"GetMigratorFunction", "none"},
                {"GetAttributeTranslator", "none"},
                {"GetAuthAttribute", ""},
                {"GetAuthOption", "0"},
                {"GetSupportedAuthOptions", "0"},
                {"IntegratedAuthAttr", ""},
                {"GetMustImpersonateValidator", "none"},
                {"GetTempDatabaseGenerator", "none"},
                {"IsExtractOnly", "no"},
                {"SupportsAuxiliaryFeature", "yes"},
                {"IsRelational", "yes"},
                {"IsExternalProtocolSupported", "yes"},
                {"HasReservedTrait", "no"},
                {"MayNeedAuth", "yes"},
                {"ShouldBuildPresModel", "yes"},
                {"SupportsInitialSQL", "yes"},
                {"SupportsTabbedAuthDialog", "yes"},
            }},
        {"SQL Server", new Connect::SQLServerProvider(),
            {
                {"CanInstantiateProtocol", "yes"},
                {"CanParticipateInFederatedConnection", "yes"},
                {"GetConnectionType", "2"},
                {"GetDefaultPortNumber", TString(SQLServerConstants::valueDefaultPort).toUtf8()},
                {"GetShortCode", "MSSQL;"},
                {"GetUIGroupPreference", "2"},
                {"GetUISortPreference", "1"},
                {"GetSimpleDialectFunc", FunctionText(&SQLServerConnection::GetDialectForVersion)},
                {"GetFullDialectFunc", "none"},
                {"GetDataConnectionConstructor",
                    FunctionText(&Connect::factories::CreateConnection<SQLServerConnection>)},
                {"Describe", LookupTStr(635764906).toUtf8()},
                {"Describe(argument)", LookupTStr(635764906, TString(u"Sales")).toUtf8()},
                {"GetDriverEnumerator", FunctionText(&SQLServerProtocolDispatcher::EnumerateSupportedDrivers)},
                {"GetParserFunc", "none"},
                {"GetDataUploader", "none"},
                {"GetDataDownloader", "none"},
                {"GetConnectionConfigFactory", "type 2"},
                {"GetBitnessDetector", FunctionText(&SQLServerProtocolDispatcher::DetectDriverBitness)},
                {"GetCollationConstructor", "none"},
                {"GetConnectionMatcher", FunctionText(&SQLServerProtocolDispatcher::MatchesConnectionAttr)},
                {"GetConnectionNormalizer", FunctionText(&SQLServerProtocolDispatcher::NormalizeConnectionInfo)},
                {"GetDatabaseConstructor", "none"},
                {"GetDatabaseOperator", "none"},
                {"GetDatabaseDestructor", "none"},
                {"GetExtDestructor", "none"},
                {"GetProtocolConstructor", FunctionText(Connect::kSQLServerProtocolConstructor)},
                {"GetConnectionValidator", FunctionText(&SQLServerFormatter::ValidateConnectionImpl)},
                {"GetKeychainAttributeExtractor", FunctionText(&SQLServerConnection::ExtractUnknownKeychainAttributes)},
                {"GetExtractValidator", FunctionText(&SQLServerFormatter::ValidateExtractFile)},
                {"GetDataPropertyFormatter", FunctionText(&SQLServerFormatter::FormatProperties)},
                {"GetTableNameFormatter", FunctionText(&SQLServerFormatter::FormatTableName)},
                {"GetConnectionGetFiles", FunctionText(&DataClassFormatter::GetConnectionFiles)},
                {"GetConnectionFormatter", FunctionText(&SQLServerFormatter::OutputConnection)},
                {"GetResolveConnectionFunc", FunctionText(&DataClassFormatter::ResolveConnection)},
                {"GetNormaliseConnectionFunc", FunctionText(&SQLServerFormatter::NormaliseConnection)},
                {"GetMigrationQuery", "none"},
                {"GetMigratorFunction", "none"},
                {"GetAttributeTranslator", "none"},
                {"GetAuthAttribute", "sqlserver"},
                {"GetAuthOption", "0"},
                {"GetSupportedAuthOptions", "2"},
                {"IntegratedAuthAttr", "sspi"},
                {"GetMustImpersonateValidator", "none"},
                {"GetTempDatabaseGenerator", "none"},
                {"IsExtractOnly", "no"},
                {"SupportsAuxiliaryFeature", "yes"},
                {"IsRelational", "yes"},
                {"IsExternalProtocolSupported", "yes"},
                {"HasReservedTrait", "no"},
                {"MayNeedAuth", "yes"},
                {"ShouldBuildPresModel", "yes"},
                {"SupportsInitialSQL", "yes"},
                {"SupportsTabbedAuthDialog", "yes"},
            }},
        // DB2 and BigSQL share the keychain extractor and the formatter; DB2's driver prefixes
        // name no supported-driver list.
        {"DB2", new Connect::DB2Provider(),
            FramedConnectorAnswers<DB2Connection, DB2ODBCProtocol, DB2Formatter>(770432746, "DB2",
                DB2Constants::valueDefaultPort, "none",
                FunctionText(&DB2Connection::ExtractUnknownKeychainAttributes))},
        {"BigSQL", new Connect::BigSQLProvider(),
            FramedConnectorAnswers<BigSQLConnection, BigSQLProtocol, DB2Formatter>(1072129900, "BIGSQL",
                BigSQLConstants::valueDefaultPort, "none",
                FunctionText(&DB2Connection::ExtractUnknownKeychainAttributes))},
        // Protocols only through the native choice of the factories that retry without a refused driver.
        {"Aster nCluster", new Connect::AsterNClusterProvider(),
            Overriding(
                FramedConnectorAnswers<AsterNClusterConnection, AsterNClusterODBCProtocol, AsterNClusterFormatter>(
                    1044683182, "NCLST", AsterNClusterConstants::valueDefaultPort,
                    FunctionText(&AsterNClusterODBCProtocol::EnumerateSupportedDrivers),
                    FunctionText(&AsterNClusterConnection::ExtractUnknownKeychainAttributes)),
                {{"GetProtocolConstructor",
                    FunctionText(
                        &Connect::factories::ConstructProtocolWith<Connect::kAsterNClusterProtocolCreator>)}})},
        // Its three sign-ins, LDAP the integrated one, on one page.
        {"Composite", new Connect::CompositeProvider(),
            Overriding(
                FramedConnectorAnswers<CompositeConnection, CompositeProtocol, CompositeFormatter>(1984733581, "COMPST",
                    CompositeConstants::valueDefaultPort, FunctionText(&CompositeProtocol::EnumerateSupportedDrivers),
                    FunctionText(&CompositeConnection::ExtractUnknownKeychainAttributes)),
                {{"GetAuthAttribute", TString(CompositeConstants::valueClassAttr).toUtf8()},
                    {"GetSupportedAuthOptions", "3"},
                    {"IntegratedAuthAttr", TString(CompositeConstants::valueAuthLDAP).toUtf8()},
                    {"SupportsTabbedAuthDialog", "no"}})},
    };
}

TEST(ProviderRows, EachConnectorAnswersItsRowOfTheTable)
{
    // The loop's range keeps the returned vector alive until the loop ends, so references to its
    // cases and their providers stay valid throughout.
    for (const ConnectorRowCase &row : ConnectorRowCases()) {
        // All connectors are compared in one test and by one helper, so without this trace a
        // failure would name the operation but not the connector. The trace ends with each pass of
        // the loop.
        SCOPED_TRACE(row.name);
        // Every operation is stated for a connector, so a template default that changes shows.
        EXPECT_EQ(row.answers.size(), std::size(kOperations));
        // Runs even if the size check fails, so a case with one answer missing still has its other
        // answers compared.
        ExpectAnswers(*row.provider, row.answers);
        // The comparison of Describe cannot notice a bad string, because the expected text comes
        // from the same lookup and would be equally bad. Searching the description for "[[" is
        // independent of that lookup.
        EXPECT_EQ(row.provider->Describe(TString()).toUtf8().find("[["), std::string::npos);
    }
}

// The table compares these providers' options only as a single text each. This test looks up
// individual entries in both directions and checks which map object each class returns.
TEST(ProviderRows, TheHiveFamilyProvidersOwnTheirSignInMapsAndLookTheirOptionsUp)
{
    using namespace AuthenticationEnums;
    // The four providers are kept to the end of the test, because the last checks hold addresses
    // and references into what they return.
    const RefCntPtr<Connect::Provider> hortonWorks = new Connect::HortonWorksProvider();
    const RefCntPtr<Connect::Provider> mapR = new Connect::MapRProvider();
    const RefCntPtr<Connect::Provider> presto = new Connect::PrestoProvider();
    const RefCntPtr<Connect::Provider> spark = new Connect::SparkProvider();
    // Presto is left out since its options differ: the table gives it 1 where these three have 9,
    // and no integrated value. It is checked on its own after the loop.
    for (const RefCntPtr<Connect::Provider> &provider : {hortonWorks, mapR, spark}) {
        // Failures are labelled with the provider's own description, because the loop variable has
        // no name to print.
        SCOPED_TRACE(provider->Describe(TString()).toUtf8());
        // The integrated value, "kerberos" for these three providers in the table, must lead to
        // the Kerberos option.
        EXPECT_EQ(provider->GetAuthOption(provider->IntegratedAuthAttr()), AuthKerberos);
        // The same pair in the other direction. Both directions are needed, since a name could
        // lead to the right option while the option leads back to a different name.
        EXPECT_EQ(provider->GetAuthAttribute(AuthKerberos), provider->IntegratedAuthAttr());
        // An option other than the integrated one, so a provider that always answered with its
        // integrated value would fail here.
        EXPECT_EQ(provider->GetAuthAttribute(AuthHTTPS), u"https");
        // The name is written out as text, so a changed spelling in the options shows even if both
        // lookup directions still agree with each other.
        EXPECT_EQ(provider->GetAuthOption(TString(u"username-password")), AuthUserNamePassword);
        // Each option also carries a display string as the second part of its entry, which the two
        // lookups above do not touch.
        EXPECT_EQ(provider->GetSupportedAuthOptions().at(AuthKerberos).second, LookupTStr(772903810));
    }
    // Shows that Presto's lookup does find the option it has, so the two empty results that follow
    // mean a missing entry and not a lookup that never works.
    EXPECT_EQ(presto->GetAuthOption(TString(u"username")), AuthUserName);
    // A name that is not among the provider's options gives 0. Callers therefore get a value and
    // not a failure for an unknown sign-in.
    EXPECT_EQ(presto->GetAuthOption(TString(u"kerberos")), 0);
    // The reverse lookup of a missing option gives an empty string, matching the 0 given for a
    // missing name.
    EXPECT_EQ(presto->GetAuthAttribute(AuthKerberos), u"");
    // Equal contents, one map per class.
    const std::set<const AuthOptionMap *> maps = {&hortonWorks->GetSupportedAuthOptions(),
        &mapR->GetSupportedAuthOptions(), &presto->GetSupportedAuthOptions(), &spark->GetSupportedAuthOptions()};
    // A set keeps equal addresses once, so if two of the four classes shared a map the size would
    // be 3.
    EXPECT_EQ(maps.size(), 4u);
    // Compares the contents, not the addresses, and so completes the check above: HortonWorks and
    // MapR have separate maps that hold the same options.
    EXPECT_EQ(hortonWorks->GetSupportedAuthOptions(), mapR->GetSupportedAuthOptions());
}

// Goes beyond comparing function addresses: the functions this provider returns are called, and
// the objects they make are examined without a server.
TEST(ProviderRows, ProgressOpenEdgeHasItsNameAndMakesItsClassesUnconnected)
{
    const Connect::ProgressOpenEdgeProvider provider;
    // The name is literal text here, whereas the table compares two lookups of the same string id.
    // A wrong id in both places would pass there and fail here.
    EXPECT_EQ(provider.Describe(TString()), u"Progress OpenEdge");
    // With an argument, the argument follows the name in parentheses.
    EXPECT_EQ(provider.Describe(TString(u"Sales")), u"Progress OpenEdge (Sales)");

    // Only the server is given. The class attribute is left out so that the check further down
    // shows it being filled in, and the server value comes back in the property rows at the end.
    const AttributeMap attributes{{DataConnectionAttrs::attrServer, TString(u"openedge.example")}};
    // The provider returns a function, which the second pair of parentheses calls with the
    // attributes.
    RefCntPtr<DataConnection> connection = provider.GetDataConnectionConstructor()(attributes);
    // ASSERT ends the test here, because the following lines use the pointer. The cast gives null
    // both for an object of another class and for no object at all, so one check covers both.
    ASSERT_NE(dynamic_cast<ProgressOpenEdgeConnection *>(connection.get()), nullptr);
    // The smart pointer must be the only owner. A higher count would mean a reference that nobody
    // here gives back, and the connection would outlive the test.
    EXPECT_EQ(connection->GetRefCount(), 1);
    // The attributes passed in named no class, so this value was supplied while the connection was
    // being made.
    EXPECT_EQ(connection->GetConnectionAttribute(TString(DataConnectionAttrs::attrClass)),
        ProgressOpenEdgeConstants::valueClassAttr);
    // The dialect function is called for version 11.7 and is expected to return null, so a caller
    // of this provider has to be ready for having no dialect from it. The table names the function
    // as GetBaseDialect.
    EXPECT_EQ(provider.GetSimpleDialectFunc()(VersionNumber(11, 7)), nullptr);

    // The factory accepts null for its first two arguments in this use; the third is the name
    // checked below.
    RefCntPtr<DSConnectionConfig> config = provider.GetConnectionConfigFactory()(nullptr, nullptr, TString(u"leaf"));
    // Again an ASSERT, since the next two checks go through the pointer and must not run on null.
    ASSERT_NE(dynamic_cast<ProgressOpenEdgeConnectionConfig *>(config.get()), nullptr);
    // The type belongs to the configuration object itself, which the table only sees as the text
    // "type 2".
    EXPECT_EQ(config->GetConnectionType(), DSConnectionConfig::ConnectionTypeServer);
    // The third argument of the factory has to arrive unchanged as the configuration's name.
    EXPECT_EQ(config->GetName(), u"leaf");

    // Its property rows: its type, the server, and the version, database, table and user name it
    // does not know unconnected.
    ConnectionPropertyFormatter properties;
    // The formatter appends its rows to the object passed in. The connection was made from
    // attributes alone and never opened, so the formatter must cope with values that are not known
    // yet.
    provider.GetDataPropertyFormatter()(properties, *connection);
    // Reduces each property to its label id and its text, so the whole list can be compared at
    // once and a failure prints readable values.
    std::vector<std::pair<StringId, std::string>> rows;
    for (const ConnectionPropertyFormatter::Property &property : properties.GetProperties())
        rows.emplace_back(property.label, property.value.toUtf8());
    // The order of the rows counts, as two vectors are compared. The second row is the server
    // given in the attributes. The four unknown values are expected as rows with empty text and
    // not left out, so there are six rows even without a connection.
    const std::vector<std::pair<StringId, std::string>> expected{{1151779688, "Progress OpenEdge"},
        {219202865, "openedge.example"}, {555437670, ""}, {889987929, ""}, {2065203919, ""}, {1779596667, ""}};
    // A missing, additional or reordered row fails this single comparison, as does a changed
    // label.
    EXPECT_EQ(rows, expected);
}

} // namespace provider_row_test
