// The Oracle protocol's catalogue over the stand-in's dictionary views: the schemas, tables, views
// and synonyms offered and counted, with and without system schemas and synonyms; metadata of
// tables, views and local and linked synonyms; foreign keys, also into another schema and through
// synonyms; and every name a statement embeds written as one string literal.
#include "connectors/oracle/OCIProtocol.h"

#include "connectors/oracle/OracleDialect.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/TupleSource.h"
#include "tests/connectors/oracle/OciServerScript.h"

#include <gtest/gtest.h>

namespace oci_catalog_test {

using Attrs = AttributeMap;

// This text goes inside the parentheses of NOT IN. It is read from the connector's own constant,
// so a change to the list of system schemas does not need a second edit here.
const std::string kExcluded = TString(OracleConstants::excludeSchemas).toUtf8();

// Sent statements are compared as whole strings, so the line breaks, the trailing blanks and the
// doubled percent signs must stay exactly as written. To LIKE, two percent signs match the same as
// one.
std::string NameFilter(const std::string &column)
{
    return "\nAND " + column + " NOT LIKE '%%$%%'\nAND " + column + " NOT LIKE '#Corvane%%' \nAND " + column +
        " NOT LIKE '#Tsid:%%' \nAND " + column + " NOT LIKE '#T%sid:%%' ";
}

// The three statements of EnumerateTablesImpl as the catalogue writes them.
struct TableStatements
{
    std::string tables;
    std::string views;
    std::string synonyms;
};

// The parts that vary are the name condition, the owner condition and the name filter. Synonyms
// take their own versions of the first two, because their name column differs and because they
// have the owner of the target table as well.
TableStatements Expected(const std::string &where, const std::string &ownerTail, const std::string &synonymTail,
    bool nameFilters, const std::string &synonymWhere)
{
    const auto filter = [&](const char *column) { return nameFilters ? NameFilter(column) : std::string(); };
    // The tails bring their own leading line break, so an empty tail adds nothing. The synonym
    // statement is filtered on TABLE_NAME, the name of its target, though a pattern is applied to
    // SYNONYM_NAME.
    return {"SELECT OWNER, TABLE_NAME FROM ALL_ALL_TABLES\nWHERE " + where + "\n" + ownerTail + filter("TABLE_NAME"),
        "SELECT OWNER, VIEW_NAME FROM ALL_VIEWS\nWHERE " + where + "\n" + ownerTail + filter("VIEW_NAME"),
        "SELECT OWNER, SYNONYM_NAME FROM ALL_SYNONYMS WHERE " + synonymWhere + synonymTail + filter("TABLE_NAME")};
}

// Counting wraps the listing statement unchanged, so both work under the same conditions.
std::string Count(const std::string &sql)
{
    return "SELECT COUNT(*) as CountValue FROM (" + sql + ")";
}

class OciCatalog : public CorTest::OciFixture
{
protected:
    // The server script has to be loaded before the protocol is made, so that whatever the log-on
    // asks finds an answer. The number of statements is noted last, which keeps those of the
    // set-up out of what the tests compare.
    void SetUp() override
    {
        CorTest::OciFixture::SetUp();
        CorTest::OciServer().Script(m_fake);
        m_protocol = new OCIProtocol(Attrs{{DataConnectionAttrs::attrClass, OracleConstants::valueClassAttr},
            {DataConnectionAttrs::attrServer, u"orcl"}, {DataConnectionAttrs::attrUsername, u"scott"},
            {DataConnectionAttrs::attrPassword, u"tiger"}});
        m_protocol->SetBaseDialect(OracleDialect::Singleton());
        m_logon = m_fake.Executed().size();
    }

    // The statements sent since the log-on.
    std::vector<std::string> Sent() const
    {
        // One local copy supplies both iterators, so they belong to the same vector. With 3
        // statements noted at set-up and 5 executed by now, the last 2 are returned.
        const std::vector<std::string> all = m_fake.Executed();
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(m_logon), all.end());
    }
    // The cells run row by row through the two columns, so {"HR", "T", "HR", nullptr} is two rows,
    // the second with a NULL name.
    void Names(const std::string &sql, const std::vector<const char *> &cells) const
    {
        m_fake.Query(sql.c_str(), {CorTest::TextColumn("OWNER", 30), CorTest::TextColumn("NAME", 30)}, cells);
    }
    void CountOf(const std::string &sql, const char *count) const
    {
        m_fake.Query(Count(sql).c_str(), {CorTest::NumberColumn("COUNTVALUE", 0, -127)}, {count});
    }

    RefCntPtr<OCIProtocol> m_protocol;
    std::size_t m_logon = 0;
};

// The owners of the three statements are merged into one sorted list. SCOTT comes from both tables
// and views and is listed once, and the row with a NULL owner is dropped.
TEST_F(OciCatalog, SchemasComeFromTablesViewsAndWhileAskedSynonymsSortedOnce)
{
    // The pattern S'% arrives as 'S''%': the quote is doubled so that it stays inside the literal,
    // while the percent sign keeps its meaning as a wildcard.
    const std::vector<std::string> statements = {
        "SELECT DISTINCT OWNER FROM ALL_ALL_TABLES WHERE TABLE_NAME NOT LIKE '%%$%%' AND TABLE_NAME NOT LIKE "
        "'%%/%%' AND TABLE_NAME NOT LIKE '#Corvane%%' AND TABLE_NAME NOT LIKE '#Tsid%%' AND TABLE_NAME NOT LIKE "
        "'#T%%sid%%' AND OWNER LIKE 'S''%'",
        "SELECT DISTINCT OWNER FROM ALL_VIEWS WHERE VIEW_NAME NOT LIKE '%%$%%' AND VIEW_NAME NOT LIKE '%%/%%' AND "
        "VIEW_NAME NOT LIKE '#Corvane%%' AND VIEW_NAME NOT LIKE '#Tsid%%' AND VIEW_NAME NOT LIKE '#T%%sid%%' AND "
        "OWNER LIKE 'S''%'",
        "SELECT DISTINCT OWNER FROM ALL_SYNONYMS WHERE SYNONYM_NAME NOT LIKE '%%$%%' AND SYNONYM_NAME NOT LIKE "
        "'%%/%%' AND SYNONYM_NAME NOT LIKE '#Corvane%%' AND SYNONYM_NAME NOT LIKE '#Tsid%%' AND SYNONYM_NAME NOT "
        "LIKE '#T%%sid%%' AND OWNER LIKE 'S''%'"};
    const std::vector<FakeOCI_Column> owner = {CorTest::TextColumn("OWNER", 30)};
    m_fake.Query(statements[0].c_str(), owner, {"SCOTT", nullptr, "S'Q"});
    m_fake.Query(statements[1].c_str(), owner, {"SCOTT", "ALPHA"});
    m_fake.Query(statements[2].c_str(), owner, {"SYNONYMS_ONLY"});
    const Attrs attributes{{DataConnectionAttrs::attrSchema, u"S'%"}};
    std::vector<TString> names;
    m_protocol->EnumerateSchemas(attributes, names);
    // The order is by character code, which puts the apostrophe of S'Q before the C of SCOTT.
    EXPECT_EQ(names, std::vector<TString>({u"ALPHA", u"S'Q", u"SCOTT", u"SYNONYMS_ONLY"}));
    EXPECT_EQ(Sent(), statements);

    // With capability 316 off the synonym statement no longer contributes, so the schema that has
    // nothing but synonyms disappears.
    m_protocol->SetCapability(316, false);
    names.clear();
    m_protocol->EnumerateSchemas(attributes, names);
    EXPECT_EQ(names, std::vector<TString>({u"ALPHA", u"S'Q", u"SCOTT"}));
}

TEST_F(OciCatalog, TablesViewsAndSynonymsAreListedAndCountedAsEachCaseAsks)
{
    struct Case
    {
        const char *name;
        Attrs attributes;
        // Passed on as capability 315, which decides whether synonyms are listed and counted.
        bool synonyms;
        TableStatements expected;
    };
    const std::string notExcluded = "\nAND OWNER  NOT IN (" + kExcluded + ")";
    // With system tables wanted, a named schema is searched together with the user's own, so HR
    // becomes 'HR','SCOTT'. The name "scott" already is the user's schema whatever its case, and
    // it is not added twice. For synonyms, HR also shuts out targets owned by system schemas,
    // while SYS, being one itself, does not.
    const Case cases[] = {
        {"no schema, no system tables", {}, true, Expected("1 = 1", notExcluded, notExcluded, true, "1 = 1")},
        {"no schema, system tables", {{ProtocolQueryAttributes::attrIncludeSystemTables, u"TRUE"}}, true,
            Expected("1 = 1", "", "", false, "1 = 1")},
        {"a schema", {{DataConnectionAttrs::attrSchema, u"HR"}}, true,
            Expected("1 = 1", "\nAND OWNER  IN ('HR')", "\nAND OWNER='HR' AND TABLE_OWNER NOT IN (" + kExcluded + ")",
                true, "1 = 1")},
        {"a system schema", {{DataConnectionAttrs::attrSchema, u"SYS"}}, true,
            Expected("1 = 1", "\nAND OWNER  IN ('SYS')", "\nAND OWNER='SYS'", true, "1 = 1")},
        {"a schema with system tables and the current schema",
            {{DataConnectionAttrs::attrSchema, u"HR"}, {ProtocolQueryAttributes::attrIncludeSystemTables, u"true"}},
            true, Expected("1 = 1", "\nAND OWNER  IN ('HR','SCOTT')", "\nAND OWNER='HR'", false, "1 = 1")},
        {"the current schema with system tables",
            {{DataConnectionAttrs::attrSchema, u"scott"}, {ProtocolQueryAttributes::attrIncludeSystemTables, u"true"}},
            true, Expected("1 = 1", "\nAND OWNER  IN ('scott')", "\nAND OWNER='scott'", false, "1 = 1")},
        {"a pattern with a quote and a modifier apostrophe", {{DataConnectionAttrs::attrTablename, u"O'R\u02BCX%"}},
            true,
            Expected("TABLE_NAME like 'O''R''X%'", notExcluded, notExcluded, true, "SYNONYM_NAME like 'O''R''X%'")},
        {"without synonyms", {}, false, Expected("1 = 1", notExcluded, notExcluded, true, "1 = 1")},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        m_protocol->SetCapability(315, row.synonyms);
        TableStatements expected = row.expected;
        // The view statement names its own column where the pattern is.
        const std::size_t like = expected.views.find("TABLE_NAME like");
        // The 10 is the length of TABLE_NAME. Just the case with a pattern contains this text; its
        // modifier apostrophe, like the plain one, must come out as a doubled quote, so that
        // O'RʼX% becomes 'O''R''X%'.
        if (like != std::string::npos)
            expected.views.replace(like, 10, "VIEW_NAME");
        // The second table row has no name and must be left out of the listing.
        Names(expected.tables, {"HR", "T", "HR", nullptr});
        Names(expected.views, {"HR", "V"});
        // The synonym T has the same owner and name as the table T, so the merged listing shows T
        // once.
        Names(expected.synonyms, {"HR", "S", "HR", "T"});
        CountOf(expected.tables, "1");
        CountOf(expected.views, "1");
        CountOf(expected.synonyms, "2");

        // The protocol is shared by all cases, so the statements of earlier ones are skipped when
        // this case is compared.
        const std::size_t before = Sent().size();
        RefCntPtr<TupleSource> tables = m_protocol->EnumerateTables(row.attributes);
        std::vector<std::string> names;
        while (tables->HasMoreTuples())
            names.push_back(tables->NextTuple()->GetDataValue(2).GetString().toUtf8());
        EXPECT_EQ(
            names, row.synonyms ? std::vector<std::string>({"S", "T", "V"}) : std::vector<std::string>({"T", "V"}));
        // The total is the sum of the statements' counts, 1 + 1 + 2, and does not merge
        // duplicates. That is why it is 4 where the listing has 3 names.
        EXPECT_EQ(m_protocol->CountTables(row.attributes), row.synonyms ? 4 : 2);
        std::vector<std::string> sent = Sent();
        sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(before));
        std::vector<std::string> listed{expected.tables, expected.views};
        if (row.synonyms)
            listed.push_back(expected.synonyms);
        // The listing sends its statements first, in the order tables, views, synonyms, and the
        // count then sends the wrapped ones in the same order.
        std::vector<std::string> all = listed;
        for (const std::string &sql : listed)
            all.push_back(Count(sql));
        EXPECT_EQ(sent, all);
    }
}

// A NUL cannot be carried in a string literal, so both enumerations must refuse the pattern while
// they build the statement, before anything reaches the server.
TEST_F(OciCatalog, APatternHoldingANulIsRefusedWithNothingSent)
{
    // The length is given because a plain conversion of the literal would stop at the NUL and
    // leave just "T".
    const Attrs attributes{{DataConnectionAttrs::attrTablename, TString(u"T\0X", 3)}};
    try {
        m_protocol->EnumerateTables(attributes);
        FAIL() << "a NUL went into a literal";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), DataSourceExceptionTypes::kQueryCompile);
    }
    std::vector<TString> schemas;
    EXPECT_THROW(m_protocol->EnumerateSchemas({{DataConnectionAttrs::attrSchema, TString(u"\0", 1)}}, schemas),
        DataSourceException);
    EXPECT_TRUE(Sent().empty());
}

constexpr const char *kForeignKeysOf = "SELECT B.COLUMN_NAME AS B_COLUMN_NAME,\n     B.TABLE_NAME AS B_TABLE_NAME,\n "
                                       "    C.COLUMN_NAME AS C_COLUMN_NAME,\n     C.POSITION AS POSITION,\n     "
                                       "C.CONSTRAINT_NAME AS CONSTRAINT_NAME,\n     B.OWNER AS B_OWNER\n   FROM "
                                       "SYS.ALL_CONSTRAINTS A\n     INNER JOIN SYS.ALL_CONS_COLUMNS B ON "
                                       "((A.R_CONSTRAINT_NAME = B.CONSTRAINT_NAME) AND (A.R_OWNER = B.OWNER))\n     "
                                       "INNER JOIN SYS.ALL_CONS_COLUMNS C ON ((A.CONSTRAINT_NAME = C.CONSTRAINT_NAME) "
                                       "AND (A.OWNER = C.OWNER) AND (A.TABLE_NAME = C.TABLE_NAME) AND (B.POSITION = "
                                       "C.POSITION))\n   WHERE ((A.OWNER = '%s')  AND (A.TABLE_NAME = '%s') )\n";

// Each call to find returns the first marker still left, so the schema must be filled in before
// the table. A schema that itself held "%s" would catch the second replacement.
std::string ForeignKeysOf(const std::string &schema, const std::string &table)
{
    std::string sql = kForeignKeysOf;
    sql.replace(sql.find("%s"), 2, schema);
    sql.replace(sql.find("%s"), 2, table);
    return sql;
}

// Asks for the synonyms that one owner has for a given table. The owner of the synonym and the
// owner of the table are separate conditions, since a key may lead into another schema.
std::string Synonyms(const std::string &owner, const std::string &table, const std::string &tableOwner)
{
    return "SELECT SYNONYM_NAME, DB_LINK FROM ALL_SYNONYMS WHERE OWNER='" + owner + "' AND TABLE_NAME='" + table +
        "' AND TABLE_OWNER='" + tableOwner + "'";
}

class OciCatalogKeys : public OciCatalog
{
protected:
    // Scripts the lookup that tells whether a name is a synonym. A null owner gives an empty
    // result, meaning it is not one; a null link gives a NULL DB_LINK, meaning a synonym within
    // this database.
    void Target(const std::string &schema, const std::string &name, const char *owner, const char *table,
        const char *link) const
    {
        const std::string sql = "SELECT TABLE_OWNER, TABLE_NAME, DB_LINK FROM ALL_SYNONYMS WHERE OWNER='" + schema +
            "' AND SYNONYM_NAME='" + name + "'";
        const std::vector<FakeOCI_Column> columns = {CorTest::TextColumn("TABLE_OWNER", 30),
            CorTest::TextColumn("TABLE_NAME", 30), CorTest::TextColumn("DB_LINK", 30)};
        m_fake.Query(
            sql.c_str(), columns, owner ? std::vector<const char *>{owner, table, link} : std::vector<const char *>{});
    }
    // Six cells make a row: the parent's column and table, the child's column, its position in the
    // key, the constraint and the parent's owner.
    void Keys(const std::string &schema, const std::string &table, const std::vector<const char *> &cells) const
    {
        m_fake.Query(ForeignKeysOf(schema, table).c_str(),
            {CorTest::TextColumn("B_COLUMN_NAME", 30), CorTest::TextColumn("B_TABLE_NAME", 30),
                CorTest::TextColumn("C_COLUMN_NAME", 30), CorTest::NumberColumn("POSITION", 0, -127),
                CorTest::TextColumn("CONSTRAINT_NAME", 30), CorTest::TextColumn("B_OWNER", 30)},
            cells);
    }
    void SynonymsOf(const std::string &owner, const std::string &table, const std::string &tableOwner,
        const std::vector<const char *> &cells) const
    {
        m_fake.Query(Synonyms(owner, table, tableOwner).c_str(),
            {CorTest::TextColumn("SYNONYM_NAME", 30), CorTest::TextColumn("DB_LINK", 30)}, cells);
    }
    // An empty result says that the name is not a view. The two blanks after AND belong to the
    // statement and have to stay.
    void IsView(const std::string &schema, const std::string &name, bool view) const
    {
        const std::string sql =
            "SELECT VIEW_NAME FROM ALL_VIEWS WHERE OWNER='" + schema + "' AND  VIEW_NAME='" + name + "'";
        m_fake.Query(sql.c_str(), {CorTest::TextColumn("VIEW_NAME", 30)},
            view ? std::vector<const char *>{name.c_str()} : std::vector<const char *>{});
    }
    // The pointers lead into the caller's vector, so they are good only until it is changed or
    // cleared.
    static std::vector<const MetadataRecord *> KeysIn(const std::vector<MetadataRecord> &records)
    {
        std::vector<const MetadataRecord *> keys;
        for (const MetadataRecord &record : records) {
            if (record.GetClass() == MetadataRecordClass::ForeignKey)
                keys.push_back(&record);
        }
        return keys;
    }
};

// A key column yields one record for the parent table and one more for each synonym of it that is
// not on a link. Two columns into CUSTOMERS, which has one such synonym, give four records, and
// the single column into CURRENCIES gives the fifth.
TEST_F(OciCatalogKeys, EveryKeyColumnGetsItsNameAndEachLocalSynonymOfTheParentOneMore)
{
    Target("SCOTT", "ORDERS", nullptr, nullptr, nullptr);
    Keys("SCOTT", "ORDERS",
        {"ID", "CUSTOMERS", "CUSTOMER_ID", "1", "FK_ORD", "SCOTT", "REGION", "CUSTOMERS", "REGION_ID", "2", "FK_ORD",
            "SCOTT", "CODE", "CURRENCIES", "CURRENCY", "1", "FK_CUR", "FIN"});
    // CLIENTS has no link and counts as another name for the parent. REMOTE_CLIENTS goes over
    // LINK1 and is left out.
    SynonymsOf("SCOTT", "CUSTOMERS", "SCOTT", {"CLIENTS", nullptr, "REMOTE_CLIENTS", "LINK1"});
    SynonymsOf("SCOTT", "CURRENCIES", "FIN", {});
    std::vector<MetadataRecord> records;
    m_protocol->ReadForeignKeys(
        {{DataConnectionAttrs::attrSchema, u"SCOTT"}, {DataConnectionAttrs::attrTablename, u"ORDERS"}}, records);
    const auto keys = KeysIn(records);
    ASSERT_EQ(keys.size(), 5u);
    // The names are built from child and parent table. The first column of a key has no suffix and
    // the second gets _1, which keeps the names of a two-column key apart.
    const char16_t *names[] = {u"_tfk_ORDERS_CUSTOMERS", u"_tfk_ORDERS_CLIENTS", u"_tfk_ORDERS_CUSTOMERS_1",
        u"_tfk_ORDERS_CLIENTS_1", u"_tfk_ORDERS_CURRENCIES"};
    for (std::size_t index = 0; index < keys.size(); ++index)
        EXPECT_EQ(keys[index]->GetRemoteName(), TString(names[index])) << index;
    EXPECT_EQ(keys[0]->GetLocalName(), QualifiedName({u"SCOTT", u"ORDERS", u"CUSTOMER_ID"}));
    EXPECT_EQ(keys[0]->GetParentName(), QualifiedName({u"SCOTT", u"CUSTOMERS", u"ID"}));
    EXPECT_EQ(keys[1]->GetParentName(), QualifiedName({u"SCOTT", u"CLIENTS", u"ID"}));
    EXPECT_EQ(keys[2]->GetOrdinal(), 2);
    // The dictionary rows carry no data type, so a key record has none either.
    EXPECT_EQ(keys[0]->GetLocalType(), DT_UNKNOWN);
    // A key into another schema names that schema's table.
    EXPECT_EQ(keys[4]->GetParentName(), QualifiedName({u"FIN", u"CURRENCIES", u"CODE"}));

    // Capability 317 switches foreign keys off when it is true, the opposite sense to 315 and 316,
    // which switch synonyms on.
    m_protocol->SetCapability(317, true);
    records.clear();
    m_protocol->ReadForeignKeys(
        {{DataConnectionAttrs::attrSchema, u"SCOTT"}, {DataConnectionAttrs::attrTablename, u"ORDERS"}}, records);
    EXPECT_TRUE(records.empty());
}

// The columns are described from the target SCOTT.ORDERS, but the caller asked for APP.ORD, so the
// child side of a key is named after the synonym. The parent side keeps its real schema.
TEST_F(OciCatalogKeys, MetadataOfALocalSynonymDescribesItsTargetAndNamesKeysAfterTheSynonym)
{
    Target("APP", "ORD", "SCOTT", "ORDERS", nullptr);
    IsView("SCOTT", "ORDERS", false);
    // The dialect quotes the name here as well, so that the table is registered under the text the
    // protocol will describe.
    const TString object = OracleDialect::Singleton()->QuoteQualifiedName(QualifiedName({u"SCOTT", u"ORDERS"}));
    const std::vector<FakeOCI_Column> columns = {CorTest::NumberColumn("ID", 10), CorTest::TextColumn("NOTE", 20)};
    m_fake.AddTable(object.toUtf8().c_str(), 0, columns.data(), 2, 2);
    Keys("SCOTT", "ORDERS", {"ID", "CUSTOMERS", "CUSTOMER_ID", "1", "FK_ORD", "SCOTT"});
    // Synonyms of the parent are looked for in APP, the schema the caller named, and not in the
    // target's SCOTT.
    SynonymsOf("APP", "CUSTOMERS", "SCOTT", {});
    std::vector<MetadataRecord> records;
    m_protocol->ReadMetadata(
        {{DataConnectionAttrs::attrSchema, u"APP"}, {DataConnectionAttrs::attrTablename, u"ORD"}}, records);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].GetRemoteName(), TString(u"ID"));
    EXPECT_EQ(records[0].GetLocalType(), DT_INTEGER);
    EXPECT_EQ(records[1].GetLocalType(), DT_STRING);
    EXPECT_EQ(records[2].GetLocalName(), QualifiedName({u"APP", u"ORD", u"CUSTOMER_ID"}));
    EXPECT_EQ(records[2].GetParentName(), QualifiedName({u"SCOTT", u"CUSTOMERS", u"ID"}));
}

// A target behind a link is not described through its owner and table. The protocol selects at
// most one row through the synonym itself and takes the columns from that result.
TEST_F(OciCatalogKeys, MetadataOfASynonymOverALinkComesFromAOneRowQueryWithoutKeys)
{
    Target("APP", "FAR", "SCOTT", "ORDERS", "LINK1");
    const TString object = OracleDialect::Singleton()->QuoteQualifiedName(QualifiedName({u"APP", u"FAR"}));
    const std::string query = "SELECT * FROM " + object.toUtf8() + " WHERE ROWNUM <= 1";
    m_fake.Query(query.c_str(), {CorTest::NumberColumn("ID", 10), CorTest::TextColumn("NOTE", 20)}, {"1", "x"});
    std::vector<MetadataRecord> records;
    m_protocol->ReadMetadata(
        {{DataConnectionAttrs::attrSchema, u"APP"}, {DataConnectionAttrs::attrTablename, u"FAR"}}, records);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].GetRemoteName(), TString(u"NOTE"));
    // This query being the last statement sent shows that no key lookup came after it.
    EXPECT_EQ(Sent().back(), query);
}

// The key statement is answered with one column in place of the six it selects. Reading must stop
// with an error that names the dictionary view, not go on to cells that are not there.
TEST_F(OciCatalogKeys, AViewIsDescribedAsAViewAndAShortDictionaryRowIsAClearError)
{
    Target("SCOTT", "V", nullptr, nullptr, nullptr);
    IsView("SCOTT", "V", true);
    const TString object = OracleDialect::Singleton()->QuoteQualifiedName(QualifiedName({u"SCOTT", u"V"}));
    const std::vector<FakeOCI_Column> columns = {CorTest::TextColumn("A", 5)};
    // The second argument is 1 for a view, where the table in the synonym test above passes 0.
    m_fake.AddTable(object.toUtf8().c_str(), 1, columns.data(), 1, 1);
    m_fake.Query(ForeignKeysOf("SCOTT", "V").c_str(), {CorTest::TextColumn("B_COLUMN_NAME", 30)}, {"X"});
    std::vector<MetadataRecord> records;
    try {
        m_protocol->ReadMetadata(
            {{DataConnectionAttrs::attrSchema, u"SCOTT"}, {DataConnectionAttrs::attrTablename, u"V"}}, records);
        FAIL() << "a short row was read";
    } catch (const DataSourceException &failure) {
        EXPECT_NE(failure.GetMessage().toUtf8().find("SYS.ALL_CONSTRAINTS"), std::string::npos);
    }
    // Columns are read before keys, so the record for A is already in the caller's list when the
    // key lookup fails, and it stays there.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].GetRemoteName(), TString(u"A"));
}

} // namespace oci_catalog_test
