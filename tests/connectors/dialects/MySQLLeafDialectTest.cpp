// The MySQL-compatible connectors' own dialect classes: each reports its connector's class name, is
// an instance of its own, and writes what its base constructed with that name writes, construct by
// construct and row by row.
#include "connectors/mysql/MySQLLeafDialects.h"
#include "platform/corcore/DataValue.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/FunctionTableSnapshot.h"

#include <memory>
#include <set>

// Named apart, so that the helpers stay this file's own in any batch of the program's files.
namespace MySQLLeafDialectTest {
namespace {

using namespace DialectCases;

// Compares each MySQL-compatible leaf dialect with a freshly built object of its base class that
// was given the same class name. Written runs one dialect through a fixed list of constructs and
// returns labelled texts; kLeaves pairs a leaf's shared instance with a factory for its base, and
// two tests walk that table. The expected SQL is not spelled out, so a change that reaches leaf
// and base alike goes unnoticed here. Joined flattens a statement list into one text, with a line
// holding ';' between statements, so that a list compares as a single value.
TString Joined(const std::vector<TString> &statements)
{
    TString joined;
    for (const TString &statement : statements)
        joined += (joined.empty() ? u"" : u"\n;\n") + statement;
    return joined;
}

// What a dialect writes for one input of each construct the family writes its own way; a refusal
// as its message.
std::vector<std::pair<std::string, TString>> Written(const MySQLBase4Dialect &dialect)
{
    // The first column carries a name with a back quote, so the "create" entry also shows how
    // names are quoted inside a column list. The lambdas below hold this vector and the dialect by
    // reference and run before the function returns.
    const std::vector<SQL::ColumnDefinition> columns = {Column(kHostileBackQuoteName, DT_STRING, 130),
        Column(u"d", DT_DATE, 133), Column(u"t", DT_DATETIME, 135), Column(u"x", DT_REAL, 131)};
    // Each construct is deferred in a lambda, so a refusal is thrown inside the try block of the
    // loop and not while this table is being built. The order is fixed, which lets callers compare
    // two results index by index.
    const std::vector<std::pair<std::string, std::function<TString()>>> constructs = {
        {"name", [&] { return dialect.QuoteIdentifier(TString(kHostileBackQuoteName)); }},
        {"hostile name", [&] { return dialect.QuoteIdentifier(TString(kHostileName)); }},
        {"literal", [&] { return dialect.QuoteStringLiteral(TString(u"a'b\\c\u00e9")); }},
        {"mangled", [&] { return dialect.MangleIdentifier(TString(u"a b.c`d")); }},
        {"null", [&] { return dialect.FormatNULL(DT_DATE); }},
        {"true", [&] { return dialect.FormatTrueFalse(true); }},
        {"date", [&] { return dialect.FormatDataValue(DataValue(DateTime(2024, 2, 29), DT_DATE)); }},
        {"date-time", [&] { return dialect.FormatDataValue(DataValue(DateTime(2024, 2, 29, 13, 45, 7, 0.25))); }},
        {"text", [&] { return dialect.FormatDataValue(DataValue(GetBinaryCollation(), TString(u"\u00e9'\\"))); }},
        {"real", [&] { return dialect.FormatDataValue(DataValue(0.1)); }},
        {"week start", [&] { return dialect.FormatStartOfWeek(static_cast<Expression::DateStartOfWeek>(1)); }},
        {"date part", [&] { return dialect.FormatDatepart(Expression::DATEPART, Expression::DP_WEEKDAY); }},
        {"ICU pattern", [&] { return dialect.FormatICUDateFormat(TString(u"yyyy-MM-dd HH:mm")); }},
        {"create",
            [&] {
                return Joined(
                    dialect.FormatCreateTable(QualifiedName({TString(u"db"), TString(u"t")}), true, false, columns));
            }},
        {"drop", [&] { return Joined(dialect.FormatDropTable(TString(u"`t`"))); }},
        {"select into",
            [&] {
                return Joined(dialect.FormatSelectInto(
                    u"a", {TString(u"a")}, u"`t`", u"a > 1", nullptr, nullptr, u"a", 10, ST_RECORDS, u"`x`"));
            }},
        {"sample",
            [&] {
                return Joined(dialect.FormatSelectInto(
                    u"a", {}, u"`t`", nullptr, nullptr, nullptr, nullptr, 5, ST_SAMPLE_PERCENT, nullptr));
            }},
        {"join", [&] { return dialect.FormatJoin(TString(u"a"), TString(u"b"), JT_FULL_OUTER, TString()); }},
        {"kill", [&] { return dialect.FormatKillSession(TString(u"57")); }},
        {"kill refused", [&] { return dialect.FormatKillSession(TString(u"57; DROP TABLE t")); }},
        {"isolation", [&] { return dialect.FormatSetIsolationLevel(BaseDialect::Serializable); }},
        {"charset", [&] { return dialect.GetCollationForCharset(TString(u"latin1")); }},
    };
    std::vector<std::pair<std::string, TString>> written;
    // A refusal still adds an entry, so it never shifts the later ones. Two dialects that refuse
    // with the same message count as equal; if only one refuses, the texts differ. Exceptions of
    // other types leave the function.
    for (const auto &[name, write] : constructs) {
        try {
            written.emplace_back(name, write());
        } catch (const CorvaneException &error) {
            written.emplace_back(name, u"refused: " + error.GetConcatenatedMessages());
        }
    }
    // Only a MySQLBase41Dialect has these two calls, so its list has 24 entries where a plain
    // MySQLBase4Dialect has 22. A leaf of the wrong family therefore already differs in size.
    if (const auto *dialect41 = dynamic_cast<const MySQLBase41Dialect *>(&dialect)) {
        written.emplace_back("collation", dialect41->TranslateCollationName(TString(u"utf8mb4_general_ci")).GetName());
        written.emplace_back("collation name", dialect41->GetCollationName(Collation(u"LEN_RUS_S2")));
    }
    return written;
}

struct Leaf
{
    const char *name;
    // A function and not a pointer to the dialect, so no instance is asked for while the table is
    // initialised, and a test can call it twice to compare the results.
    const MySQLBase4Dialect *(*leaf)();
    // Its base, constructed with the leaf's class name.
    std::unique_ptr<MySQLBase4Dialect> (*base)();
    const char16_t *className;
};

// The name arrives as the address of the constant because a template argument may point to an
// object of static storage but not to a string literal. Each call builds a new object that the
// caller owns.
template<typename Base, const char16_t *const *className>
std::unique_ptr<MySQLBase4Dialect> MakeBase()
{
    return std::make_unique<Base>(TString(*className));
}

// The three MySQL rows share a class name and differ in their base; the other four share a base
// and differ in their name. The casts give every lambda the return type that the function pointer
// in Leaf needs. A leaf without a row here is not covered by the tests that walk the table.
const Leaf kLeaves[] = {
    {"MySQL 4.0", [] { return static_cast<const MySQLBase4Dialect *>(MySQL4Dialect::Singleton()); },
        &MakeBase<MySQLBase4Dialect, &MySQLConstants::valueClassAttr>, MySQLConstants::valueClassAttr},
    {"MySQL 4.1", [] { return static_cast<const MySQLBase4Dialect *>(MySQL41Dialect::Singleton()); },
        &MakeBase<MySQLBase41Dialect, &MySQLConstants::valueClassAttr>, MySQLConstants::valueClassAttr},
    {"MySQL Unicode driver",
        [] { return static_cast<const MySQLBase4Dialect *>(MySQL41UnicodeDriverDialect::Singleton()); },
        &MakeBase<MySQLBase41UnicodeDriverDialect, &MySQLConstants::valueClassAttr>, MySQLConstants::valueClassAttr},
    {"Aurora", [] { return static_cast<const MySQLBase4Dialect *>(AuroraDialect::Singleton()); },
        &MakeBase<MySQLBase41UnicodeDriverDialect, &AuroraConstants::valueClassAttr>, AuroraConstants::valueClassAttr},
    {"Google Cloud SQL", [] { return static_cast<const MySQLBase4Dialect *>(GoogleCloudSQLDialect::Singleton()); },
        &MakeBase<MySQLBase41UnicodeDriverDialect, &GoogleCloudSQLConstants::valueClassAttr>,
        GoogleCloudSQLConstants::valueClassAttr},
    {"MariaDB", [] { return static_cast<const MySQLBase4Dialect *>(MariaDBDialect::Singleton()); },
        &MakeBase<MySQLBase41UnicodeDriverDialect, &MariaDBConstants::valueClassAttr>,
        MariaDBConstants::valueClassAttr},
    {"MemSQL", [] { return static_cast<const MySQLBase4Dialect *>(MemSQLDialect::Singleton()); },
        &MakeBase<MySQLBase41UnicodeDriverDialect, &MemSQLConstants::valueClassAttr>, MemSQLConstants::valueClassAttr},
};

TEST(MySQLLeafDialects, EachLeafIsItsConnectorsOwnInstance)
{
    // Seeded with the shared instances of the bases, so a leaf that merely handed out its base's
    // instance under the MySQL name would fail the insertion below.
    std::set<const BaseDialect *> instances = {MySQLBase4Dialect::Singleton(TString(MySQLConstants::valueClassAttr)),
        MySQLBase41Dialect::Singleton(TString(MySQLConstants::valueClassAttr)),
        MySQLBase41UnicodeDriverDialect::Singleton(TString(MySQLConstants::valueClassAttr))};
    for (const Leaf &leaf : kLeaves) {
        SCOPED_TRACE(leaf.name);
        const MySQLBase4Dialect *dialect = leaf.leaf();
        EXPECT_EQ(dialect, leaf.leaf());
        EXPECT_EQ(dialect->GetClass(), TString(leaf.className));
        // The insertion reports false when the address is already present, whether from the seed
        // or from an earlier leaf.
        EXPECT_TRUE(instances.insert(dialect).second) << "an instance of another class";
    }
    EXPECT_EQ(MySQL4Dialect::Singleton()->GetVersion(), MySQLConstants::sVersion40);
    EXPECT_EQ(MariaDBDialect::Singleton()->GetVersion(), MySQLConstants::sVersion41);
}

TEST(MySQLLeafDialects, EachLeafWritesWhatItsBaseWritesUnderItsName)
{
    for (const Leaf &leaf : kLeaves) {
        SCOPED_TRACE(leaf.name);
        const MySQLBase4Dialect &dialect = *leaf.leaf();
        // A private object for this row, destroyed at the end of the iteration; the leaf itself is
        // shared and stays alive.
        const std::unique_ptr<MySQLBase4Dialect> base = leaf.base();
        EXPECT_EQ(dialect.GetVersion(), base->GetVersion());
        EXPECT_EQ(dialect.GetMaxIdentifierLength(), base->GetMaxIdentifierLength());
        EXPECT_EQ(dialect.GetSupportedAggTypes(), base->GetSupportedAggTypes());
        // An empty set means that the two function tables agree; otherwise the failure prints what
        // differs.
        EXPECT_EQ(FunctionTableSnapshot::Differences(*base, dialect), std::set<std::string>{});
        const auto written = Written(dialect);
        const auto expected = Written(*base);
        // Must stop the test here, since the loop indexes both lists by the size of the first and
        // would read past the end of a shorter second one.
        ASSERT_EQ(written.size(), expected.size());
        for (size_t index = 0; index < written.size(); ++index)
            EXPECT_EQ(written[index].second.toUtf8(), expected[index].second.toUtf8()) << written[index].first;
    }
}

// Needs no base object: the two leaves differ in class name, so equal lists show that the name
// does not leak into any of the written texts.
TEST(MySQLLeafDialects, TheUnicodeLeavesWriteTheSameSqlAsEachOther)
{
    const auto mysql = Written(*MySQL41UnicodeDriverDialect::Singleton());
    const auto mariadb = Written(*MariaDBDialect::Singleton());
    // The two leaf pointers have different static types, so they are compared as plain addresses.
    EXPECT_NE(static_cast<const void *>(MySQL41UnicodeDriverDialect::Singleton()),
        static_cast<const void *>(MariaDBDialect::Singleton()));
    // Compares the labels as well as the texts, in order.
    EXPECT_EQ(mysql, mariadb);
    EXPECT_EQ(
        FunctionTableSnapshot::Differences(*MySQL41UnicodeDriverDialect::Singleton(), *MariaDBDialect::Singleton()),
        std::set<std::string>{});
}

} // namespace
} // namespace MySQLLeafDialectTest
