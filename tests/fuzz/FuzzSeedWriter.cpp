// Writes the seeds of the binary and stored formats from the project's own writers:
//   fuzz_seed_writer <fuzz folder>
// Text seeds are written by fuzz/make-seeds.py. Seeds are reviewed and committed like code.
#include "fuzz/FuzzTarget.h"

#include "platform/corcore/DataValue.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/XMLDomFormatter.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/corcore/XMLOutputContext.h"
#include "platform/cordata/BinaryTupleWriter.h"
#include "platform/cordata/DataConnectionFactory.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/DataSourceFormatter.h"
#include "platform/cordata/DialectFormatter.h"
#include "platform/cordata/DialectPropertiesFormatter.h"
#include "platform/cordata/FederatedSQLConnection.h"
#include "platform/cordata/Message.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/Parameter.h"
#include "platform/cordata/ParameterDataSource.h"
#include "platform/cordata/SQLConnection.h"
#include "platform/cordata/SQLRelationFormatter.h"
#include "platform/cordatamodel/DatabaseVariables.h"
#include "platform/corquery/LogicalQueryXML.h"
#include "platform/corquery/MetadataRecordFormatter.h"
#include "platform/corquery/QueryFunctionXML.h"
#include "platform/corquery/QueryTableSpace.h"
#include "platform/os/CredentialManager.h"
#include "platform/os/Registry.h"
#include "sync/config/DataSyncConfiguration.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

namespace {

// The corpus root. main sets it before the first writer runs, and WriteSeed builds each seed's
// path from it.
std::filesystem::path s_corpus;

// Puts the bytes at corpus, then the target's name, then the seed's name, making the folders on
// the way. The target must therefore be spelt exactly like the fuzz target that is to read the
// seed. The bytes travel in a std::string with its size, so zero bytes inside a binary seed are
// kept.
void WriteSeed(const char *target, const std::string &name, const std::string &bytes)
{
    const std::filesystem::path folder = s_corpus / target;
    std::filesystem::create_directories(folder);
    CorFuzz::WriteFile((folder / name).string(), reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
}

// Writes the same two rows for each pairing of three format versions with three flag sets, then
// one long stream. The seed's name carries both numbers, so version 1 without flags becomes
// "v1-flags0".
void WriteTupleSeeds()
{
    const Collation collation;
    // The values of each row below must follow this column order, one value for each of the seven
    // columns.
    const std::vector<BinaryTupleWriter::Column> columns{{DT_INTEGER, collation}, {DT_REAL, collation},
        {DT_STRING, collation}, {DT_DATETIME, collation}, {DT_BOOLEAN, collation}, {DT_DATE, collation},
        {DT_UNKNOWN, collation}};
    std::vector<RefCntPtr<Tuple>> rows;
    // A row of edge values: the smallest 64-bit integer, a negative zero, an empty but not null
    // string, the first and last dates of the years 1 to 9999, and a null in the column of unknown
    // type.
    rows.push_back(RefCntPtr<Tuple>(new Tuple({DataValue(std::numeric_limits<int64_t>::min()), DataValue(-0.0),
        DataValue(collation, TString(u"")), DataValue(DateTime(1, 1, 1)), DataValue(false),
        DataValue(DateTime(9999, 12, 31), DT_DATE), DataValue::MakeNull(DT_UNKNOWN)})));
    // The second row covers what the first leaves out: typed nulls, a NaN, a character beyond the
    // 16-bit range (a surrogate pair in UTF-16), the last microsecond of a day, and an error value
    // in place of a null.
    rows.push_back(RefCntPtr<Tuple>(new Tuple({DataValue::MakeNull(DT_INTEGER),
        DataValue(std::numeric_limits<double>::quiet_NaN()), DataValue(collation, TString(u"\U0001F600 \xE9")),
        DataValue(DateTime::FromTimeOfDay(23, 59, 59, 999999), DT_DATETIME), DataValue(true),
        DataValue::MakeNull(DT_DATE), DataValue::MakeSpecial(DataValueTypes::SPECIAL_ERROR, DT_UNKNOWN)})));
    const uint32_t flagSets[] = {0, BinaryTupleWriter::FLAG_ROW_MARKERS, BinaryTupleWriter::kKnownFlags};
    for (int major = 1; major <= 3; ++major) {
        for (const uint32_t flags : flagSets) {
            // A fresh writer and message for each pairing, so that no stream carries bytes or
            // flags of the one before. The flags are set before the header is written, and the
            // header goes ahead of the rows.
            BinaryTupleWriter writer(VersionNumber(major, 0, 0), columns);
            writer.SetFlags(flags);
            Message message;
            writer.WriteHeader(message);
            for (const RefCntPtr<Tuple> &row : rows)
                writer.WriteTuple(message, row);
            // A data inserter reads the blocks a client sends with the same reader.
            for (const char *target : {"binary_tuples", "inserted_blocks"})
                WriteSeed(target, "v" + std::to_string(major) + "-flags" + std::to_string(flags),
                    std::string(message.bytes().begin(), message.bytes().end()));
        }
    }
    // A long stream of one small column: a super-linear read passes the time-out.
    const std::vector<BinaryTupleWriter::Column> oneColumn{{DT_INTEGER, collation}};
    BinaryTupleWriter writer(VersionNumber(3, 0, 0), oneColumn);
    writer.SetFlags(BinaryTupleWriter::FLAG_ROW_MARKERS);
    Message message;
    writer.WriteHeader(message);
    // The values run from 0 to 99999. Each tuple is made for its own call, so the loop holds no
    // list of rows; only the message grows.
    for (int rowIndex = 0; rowIndex < 100000; ++rowIndex)
        writer.WriteTuple(message, RefCntPtr<Tuple>(new Tuple({DataValue(rowIndex)})));
    for (const char *target : {"binary_tuples", "inserted_blocks"})
        WriteSeed(target, "large-100000-rows", std::string(message.bytes().begin(), message.bytes().end()));
}

// Makes the seeds through the credential calls and then copies the store's file, so the seeds have
// the layout that the store itself writes. The file is read after each of the two writes, which
// gives one seed for each state.
void WriteCredentialSeeds()
{
    const std::string store = CorFuzz::CredentialStoreFolder() + "/credentials.json";
    std::u16string target = u"CorSync_client_refresh", user = u"ann@example.com";
    std::string secret = "secret-\xC3\xA9";
    Os::CREDENTIALW credential;
    // The structure holds bare pointers into the local strings, so those strings must stay alive
    // and unchanged until the write that uses them has returned.
    credential.Type = Os::CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.UserName = user.data();
    credential.CredentialBlob = reinterpret_cast<uint8_t *>(secret.data());
    // The size counts bytes, not characters: "secret-" is 7 bytes and the accented letter takes 2
    // in UTF-8, so 9 are stored.
    credential.CredentialBlobSize = static_cast<uint32_t>(secret.size());
    credential.Persist = Os::CRED_PERSIST_LOCAL_MACHINE;
    if (!Os::CredWriteW(&credential, 0))
        CorFuzz::Fail("cannot write a credential seed");
    WriteSeed("credential_store", "one-record", CorFuzz::ReadFile(store));
    target = u"CorSync_client_other";
    // Set again because assigning to the string may move its buffer, which would leave the old
    // pointer dangling.
    credential.TargetName = target.data();
    // The second record has an empty secret: the blob pointer stays set, but the size says that
    // there is nothing to read.
    credential.CredentialBlobSize = 0;
    if (!Os::CredWriteW(&credential, 0))
        CorFuzz::Fail("cannot write a credential seed");
    WriteSeed("credential_store", "two-records", CorFuzz::ReadFile(store));
}

// Stores one string, one number and one empty binary value through the registry calls, then takes
// the resulting file as the seed.
void WriteRegistrySeeds()
{
    // Called for its effect alone, ahead of the first registry call; the result is not needed
    // here.
    CorFuzz::RegistryFolder();
    Os::HKEY key = nullptr;
    if (Os::RegCreateKey(Os::HKEY_CURRENT_USER, TString(u"Software\\Corvane\\Sync"), &key) != Os::ERROR_SUCCESS)
        CorFuzz::Fail("cannot write a registry seed");
    const std::u16string path = u"/opt/corvane";
    // A DWORD is passed as its four bytes, lowest first, so these stand for the number 1.
    const uint8_t flags[] = {1, 0, 0, 0};
    // The length is in bytes, two for each UTF-16 unit: the 12 characters of the path give 24. The
    // terminating null is not counted in.
    Os::RegSetValueEx(key, TString(u"Path"), Os::REG_SZ, reinterpret_cast<const uint8_t *>(path.data()),
        static_cast<uint32_t>(path.size() * 2));
    Os::RegSetValueEx(key, TString(u"Flags"), Os::REG_DWORD, flags, sizeof(flags));
    // A null pointer with length 0 gives a value that exists but has no data.
    Os::RegSetValueEx(key, TString(u"Data"), Os::REG_BINARY, nullptr, 0);
    Os::RegCloseKey(key);
    // Read only after the key is closed, so the seed is taken when all three values have been set.
    WriteSeed("registry_file", "three-values", CorFuzz::ReadFile(Os::GetRegistryFile(Os::HKEY_CURRENT_USER)));
}

// Formats two column records, one with many properties set and one with few, in both the full and
// the compact form. The sparse record shows the reader what a record looks like when most
// properties were left alone.
void WriteMetadataSeeds()
{
    MetadataRecord column(MetadataRecordClass::Column, TString(u"Kunde Name"), OLEDBType::DBTYPE_WSTR, DT_STRING);
    // The name parts hold a non-ASCII letter, square brackets inside a part and a surrogate pair,
    // so both the quoting of names and the text encoding are exercised.
    column.SetLocalName(QualifiedName({u"Verk\u00E4ufe", u"Kunde [Name]", u"\U0001F600"}));
    // A dot inside a part must not split it in two, and the last part is empty.
    column.SetParentName(QualifiedName({u"dbo", u"Orders.2024", u""}));
    // The largest unsigned 64-bit number, 18446744073709551615, does not fit a signed 64-bit
    // integer, so a reader that parses it as signed cannot give it back.
    column.SetWidth(std::numeric_limits<uint64_t>::max());
    column.SetContainsNull(false);
    column.SetCollation(Collation(u"LEN_RUS_S2", Collation::CaseSensitive, Collation::AccentInsensitive,
        Collation::SortStroke, Collation::PunctIgnore, 65001));
    // Leading and trailing blanks, a line feed, a tab, a carriage return, quotes and markup
    // characters: XML normalises or reserves these, so they survive only when escaped.
    column.SetServerCaption(TString(u" Kunde\n\"Name\"\t<1> & \r "));
    MetadataRecord real(MetadataRecordClass::Column, TString(u"amount"), 5, DT_REAL);
    real.SetPrecision(15);
    for (const bool compact : {false, true}) {
        XMLStringFormatter formatter;
        {
            // The block bounds the life of the indenter, whose destructor has to run before the
            // output is read below.
            XMLFormatter::Indenter container(formatter, TString(MetadataRecordFormatter::tagMetadataRecords));
            MetadataRecordFormatter recordFormatter(formatter, XMLOutputContext(), compact);
            recordFormatter.Format(column);
            recordFormatter.Format(real);
        }
        WriteSeed("metadata_record", compact ? "compact" : "full", formatter.GetOutput().toUtf8());
    }
}

// Builds one query tree from the leaves up: a join of a table with literal rows, then a filter, a
// restriction, an aggregate, an order, a top-n and a union at the root. Each node goes straight
// into a counted reference, and the table node is shared: it is the join's left side and also sits
// under the literal rows. A walk over the tree therefore meets it twice.
QueryFunctionRef SeedQueryFunction()
{
    QueryColumns columns{MetadataRecord(MetadataRecordClass::Column, TString(u"id"), OLEDBType::DBTYPE_I8, DT_INTEGER),
        MetadataRecord(MetadataRecordClass::Column, TString(u"Stra\u00DFe"), OLEDBType::DBTYPE_WSTR, DT_STRING),
        MetadataRecord(MetadataRecordClass::Column, TString(u"amount"), OLEDBType::DBTYPE_NUMERIC, DT_REAL)};
    DataValue amount;
    amount.SetDecimal(12.5, 10, 2);
    // One row with values, including a string with a tab and markup characters, and one row of
    // typed nulls. Both follow the order of the columns above.
    QueryRows rows{
        RefCntPtr<Tuple>(new Tuple({DataValue(1), DataValue(Collation(), TString(u"%K\u00F6ln\t<&>")), amount})),
        RefCntPtr<Tuple>(new Tuple(
            {DataValue::MakeNull(DT_INTEGER), DataValue::MakeNull(DT_STRING), DataValue::MakeNull(DT_REAL)}))};
    QueryFunctionRef table = new TableQueryFunction(QualifiedName({u"public", u"orders"}));
    // The literal rows wrap a top-n with the count 0, the lowest limit there is.
    QueryFunctionRef tuples = new TuplesQueryFunction(columns, rows, new TopNQueryFunction(table, 0));
    auto field = [](const char16_t *name) -> QueryExpressionRef {
        return new IdentifierQueryExpression(FieldName::ParseUnquoted(TString(name)));
    };
    // A left join on equal ids, kept where amount is above 2.5 and region is not null. The nested
    // calls give the reader expressions three operators deep.
    QueryFunctionRef select =
        new SelectQueryFunction(new JoinQueryFunction(table, tuples, QueryJoinType::Left,
                                    {new FunctionCallQueryExpression(TString(u"="), {field(u"id"), field(u"id")})}),
            new FunctionCallQueryExpression(TString(u"AND"),
                {new FunctionCallQueryExpression(
                     TString(u">"), {field(u"amount"), new LiteralQueryExpression(DataValue(2.5))}),
                    new FunctionCallQueryExpression(
                        TString(u"NOT"), {new FunctionCallQueryExpression(TString(u"ISNULL"), {field(u"region")})})}));
    // The restriction passes on region and amount only, which are just the fields that the
    // aggregate needs: it groups by region and sums amount into total.
    QueryFunctionRef aggregate = new AggregateQueryFunction(
        new RestrictQueryFunction(
            select, {FieldName::ParseUnquoted(TString(u"region")), FieldName::ParseUnquoted(TString(u"amount"))}, 0),
        {{FieldName::ParseUnquoted(TString(u"region")), field(u"region")}},
        {{FieldName::ParseUnquoted(TString(u"total")),
            new FunctionCallQueryExpression(TString(u"SUM"), {field(u"amount")})}});
    // Two orderings meet here: the inner node sorts by region, while the top 10 are picked by
    // total, a field that exists only above the aggregate.
    QueryFunctionRef topN = new TopNQueryFunction(
        new OrderQueryFunction(aggregate, {{field(u"region"), true}}), 10, {{field(u"total"), false}});
    // The union's second branch projects from a relation node without any arguments, so the tree
    // also has a leaf that names no table.
    QueryFunctionRef root = new UnionQueryFunction({topN,
        new ProjectQueryFunction(
            new RelationQueryFunction(), {{FieldName::ParseUnquoted(TString(u"X_id")), field(u"id")}})});
    root->SetUserAttribute(TString(u"query-caching"), TString(u"1"));
    return root;
}

// Writes one tree in two forms: the function alone, and the same function inside a logical query
// together with its table space.
void WriteQuerySeeds()
{
    const QueryFunctionRef function = SeedQueryFunction();
    XMLStringFormatter functionWriter;
    QueryFunctionFormatter(functionWriter).Format(*function);
    WriteSeed("query_function", "every-kind", functionWriter.GetOutput().toUtf8());

    QueryTableSpace space;
    // The same qualified name as the tree's table node, so the query's table is found in the
    // space.
    space.AddTable(QueryTable(QualifiedName({u"public", u"orders"})));
    XMLStringFormatter queryWriter;
    LogicalQuery::QueryFormatter(queryWriter).Format(LogicalQuery::LogicalQuery(*function, space, true));
    WriteSeed("logical_query", "every-kind", queryWriter.GetOutput().toUtf8());
}

// Writes a small set of dialect properties, then a set with many more fields filled, and last a
// definition made of two detected dialects.
void WriteDialectSeeds()
{
    GenericODBC::DialectProperties properties;
    properties.identifierQuote = TString(u"`");
    // Quotes, a non-ASCII letter and markup characters in one value, so the attribute text has to
    // be escaped.
    properties.dbmsName = TString(u"Datenbank \"\u00DC\" <&>");
    properties.dbmsVersion = TString(u"3.5.1");
    properties.driverName = TString(u"libodbc.so");
    properties.maxIdentifierLength = 128;
    properties.functions = {TString(u"LOWER"), TString(u"SUM")};
    XMLStringFormatter propertiesWriter;
    DialectPropertiesFormatter::OutputProperties(propertiesWriter, properties);
    WriteSeed("dialect_properties", "backquote", propertiesWriter.GetOutput().toUtf8());

    // A copy, so that the many values set below stay out of the small set, which the two dialects
    // further down still use.
    GenericODBC::DialectProperties every = properties;
    // Above 2147483647, the largest signed 32-bit number, so it must be read back as unsigned. The
    // 4294967295 among the capabilities is the very top of that range.
    every.leadCode = 4000000000u;
    every.leadFlag = true;
    every.spareText = TString(u"spare \u00E9");
    every.identifierChars = TString(u"_$#");
    every.flag1 = every.flag3 = true;
    every.supportedAggregations = {0, 3};
    every.capabilities = {1, 4294967295u};
    every.secondaryCapabilities = {7};
    every.codeSet = {0, 24};
    every.datePartSet = {1, 9};
    // The second of the four sets is empty on purpose: its place has to be kept, or the two sets
    // after it would move up by one.
    every.datePartSetsA = {std::set<uint8_t>{2}, std::set<uint8_t>(), std::set<uint8_t>{0, 9}, std::set<uint8_t>{5}};
    every.extraSetA = {12};
    every.datePartSetB = {3};
    every.extraSetB = {65536};
    every.datePartSetC = {8};
    every.typeConversions = {0x0102, 0x0301};
    every.secondaryTypeConversions = {0x0203};
    // The key -5 is negative, so the reader has to accept a sign here.
    every.odbcConversions = {{4, 12}, {-5, 8}};
    every.odbcTypeOf = {{1, 4}, {3, 12}};
    every.smallSetA = {0, 3};
    every.smallSetB = {4};
    every.topStyle = GenericODBC::TS_FETCH_FIRST;
    every.driverVersion = TString(u"03.80");
    every.supportsCatalogs = true;
    XMLStringFormatter everyWriter;
    DialectPropertiesFormatter::OutputProperties(everyWriter, every);
    WriteSeed("dialect_properties", "every-field", everyWriter.GetOutput().toUtf8());

    const GenericODBCDetectedDialect primary(
        TString(u"genericodbc"), VersionNumber(3, 5), TString(u"detected"), properties);
    // Changed between the two constructions, so the dialects are built with different quotes: the
    // first with a backquote, the second with a blank. In ODBC a blank as the quote character
    // means that quoted identifiers are not supported.
    properties.identifierQuote = TString(u" ");
    const GenericODBCDetectedDialect secondary(TString(u"genericodbc"), VersionNumber(2, 0), TString(), properties);
    // Holds plain pointers to a local object, so the secondary dialect has to outlive the Format
    // call below.
    const std::set<const BaseDialect *> secondaries{&secondary};
    XMLStringFormatter definitionWriter;
    DialectFormatter(definitionWriter).Format(primary, &secondaries);
    WriteSeed("dialect_definition", "two-odbc-dialects", definitionWriter.GetOutput().toUtf8());
}

// Writes one collection with two variables: a string variable with most of its properties set, and
// an integer variable with only a few. The reader so meets both present and absent properties in a
// single seed.
void WriteVariableSeeds()
{
    DBVariableRef region = new Database_Variable_DataModel(
        TString(u"{A1}"), QualifiedName::ParseUnquoted(TString(u"Region \u00C4")), TString(u"pg.1"), DT_STRING);
    region->SetPrompt(true);
    region->SetMultipleValues(true);
    region->SetAttribute(TString(u"relation-name"), DataValue(Collation(), TString(u"sales")));
    // The value and its second text differ on purpose ("North" and "N"), so a reader that mixes
    // the two up is noticed.
    region->SetCurrentValues({new DBVariableValueDataModel(DataValue(Collation(), TString(u"North")), u"N")});
    region->SetSelectionValues({new DBVariableValueDataModel(DataValue(Collation(), TString(u"%South")), u"S")});
    region->SetDescription(TString(u"Sales region"));
    region->SetSchema(TString(u"_SYS_BIC"));
    region->SetCollation(GetBinaryCollation());
    region->SetIsMandatory(true);
    region->SetOps({TString(u"="), TString(u">=")});
    region->SetSingleValuesSupported(true);
    region->SetDefaultValue({DataValue(Collation(), TString(u"North")), TString(u"North (default)")});
    DBVariableRef year = new Database_Variable_DataModel(
        TString(u"{B2}"), QualifiedName::ParseUnquoted(TString(u"Year")), TString(u"pg.1"), DT_INTEGER);
    year->SetCurrentValues({new DBVariableValueDataModel(DataValue(2024), u"2024")});
    year->SetPrecision(4);
    year->SetScale(0);
    // An error value as the default of an integer variable: the type says integer, but there is no
    // number to parse, only the text beside it.
    year->SetDefaultValue({DataValue::MakeSpecial(DataValueTypes::SPECIAL_ERROR, DT_INTEGER), TString(u"x")});
    DBVariablesRef variables = new Database_VariablesCollection_DataModel();
    variables->AddVariable(region);
    variables->AddVariable(year);
    WriteSeed("db_variables", "prompt-and-value", DBVariablesDataModelBuilder::ToXMLString(*variables, true).toUtf8());
}

// Writes relations of growing depth: a table, a query, a join inside a join, and one very wide
// join.
void WriteRelationSeeds()
{
    // Formats one relation into a seed of its own. With encoded set, the relation is wrapped in an
    // outer element; opening and closing test the same flag, so the element is balanced in both
    // cases.
    const auto write = [](const std::string &name, const SQLRelation &relation, bool encoded) {
        XMLStringFormatter formatter{TString(), TString()};
        if (encoded)
            formatter.OpenElement(TString(u"encoded-relation"));
        SQLRelationFormatter(formatter).OutputRelation(relation);
        if (encoded)
            formatter.CloseElement();
        WriteSeed("sql_relation", name, formatter.GetOutput().toUtf8());
    };
    // The table's name contains a double quote and a closing bracket, the characters that end a
    // quoted identifier in the common SQL styles, so they must be escaped to be read back as one
    // name.
    const RefCntPtr<SQLRelation> table(new SQLTableRelation(TString(u"pg"), TString(u"Gr\u00F6\u00DFe \U0001F600"),
        QualifiedName({TString(u"public"), TString(u"ord\"ers]")}), AttributeMap{},
        {AttributeMap{{TString(u"name"), TString(u"id")}}, AttributeMap{{TString(u"name"), TString(u"x y")}}}));
    // The SQL text holds "]]>", which ends a CDATA section, and a bare "<". Written without care,
    // either would break the XML around it.
    const RefCntPtr<SQLRelation> query(
        new SQLSubqueryRelation(TString(u"lite"), TString(u"SELECT 1 AS \"a\" WHERE 2 < 3 AND 'x' <> ']]>'"),
            AttributeMap{{TString(u"name"), TString(u"q")}}, {}));
    write("table", *table, true);
    write("query", *query, false);
    const RefCntPtr<SQLRelation> inner(new SQLJoinRelation(TString(u"inner"), {table, query}, AttributeMap{}));
    // The outer join takes the inner join and the same table again, so the table is written twice,
    // at two different depths.
    write("nested-joins", SQLJoinRelation(TString(u"left"), {inner, table}, AttributeMap{}), true);
    // Many children: a super-linear read or write passes the time-out.
    const RefCntPtr<SQLRelation> small(
        new SQLTableRelation(TString(), TString(u"t"), QualifiedName({TString(u"t")}), AttributeMap{}, {}));
    // All 100000 entries point to one shared relation, so memory holds a single child while the
    // output repeats it 100000 times.
    write("large-100000-siblings",
        SQLJoinRelation(TString(u"inner"), std::vector<RefCntPtr<SQLRelation>>(100000, small), AttributeMap{}), false);
}

// The factory that is registered for the connection class below. It passes the attributes on and
// fills the other two arguments with fixed values; the counted reference takes over the new
// object.
RefCntPtr<DataConnection> MakeSqlConnection(const AttributeMap &attributes)
{
    return new SQLConnection(attributes, nullptr, false);
}

// Definitions as DataSourceFormatter writes them: a federated one with fields of every class, its
// filters, extract and parameter dependencies, and the parameters data source on its own.
void WriteDataSourceSeeds()
{
    // Has to come before the first use of leaf, which asks the connection factory for this class
    // by name.
    DataConnectionImpls::Register(TString(u"postgres"), &MakeSqlConnection, nullptr, nullptr);
    // Makes one leaf connection. The name is given twice, as the connection's own name and as its
    // leaf name, so the two agree.
    const auto leaf = [](const char16_t *name, const char16_t *server) {
        return DataConnectionFactory({{TString(u"class"), TString(u"postgres")}, {TString(u"server"), TString(server)},
            {TString(u"name"), TString(name)}, {TString(u"leaf-connection-name"), TString(name)},
            {TString(u"caption"), TString(u"Caption \u00E9")}});
    };
    RefCntPtr<DataSource> federated = DataSource::MakeFederated(
        TString(u"combined \U0001F600"), {leaf(u"sales.1", u"db.test"), leaf(u"budget.2", u"fin.test")});
    // Each child names its connection, "sales.1" or "budget.2", exactly as the leaves above were
    // named; that is how a relation is tied to its connection. The dots in the names test that
    // they are not split there.
    std::vector<RefCntPtr<SQLRelation>> children{
        new SQLTableRelation(TString(u"sales.1"), TString(u"orders"),
            QualifiedName::ParseLocal(TString(u"[public].[orders]")),
            {{TString(u"type"), TString(u"table")}, {TString(u"name"), TString(u"orders")},
                {TString(u"table"), TString(u"[public].[orders]")}, {TString(u"connection"), TString(u"sales.1")}},
            {{{TString(u"name"), TString(u"id")}}, {{TString(u"name"), TString(u"amount")}}}),
        new SQLSubqueryRelation(TString(u"budget.2"), TString(u"SELECT * FROM plan WHERE x < 'a&b'"),
            {{TString(u"type"), TString(u"text")}, {TString(u"name"), TString(u"plan")},
                {TString(u"connection"), TString(u"budget.2")}},
            {})};
    federated->SetRelation(new SQLJoinRelation(
        TString(u"inner"), children, {{TString(u"type"), TString(u"join")}, {TString(u"join"), TString(u"inner")}}));
    // One entry for each field. The formula is null for plain database columns, and the loop tests
    // for that before it makes a string from the pointer.
    const struct
    {
        const char16_t *name;
        DataType type;
        ColumnClass columnClass;
        const char16_t *formula;
    } fields[] = {
        {u"[id]", DT_INTEGER, kColumnClassDatabase, nullptr},
        {u"[amount]", DT_REAL, kColumnClassDatabase, nullptr},
        {u"[taxed]", DT_REAL, kColumnClassCalculation, u"[amount] * [Parameters].[rate]"},
        {u"[group]", DT_STRING, kColumnClassGroup, u"[id]"},
        {u"[bins]", DT_INTEGER, kColumnClassBin, u"[amount]"},
    };
    for (const auto &field : fields) {
        RefCntPtr<Column> column =
            new Column(FieldName::ParseLocal(TString(field.name)), field.type, field.columnClass);
        if (field.formula)
            column->SetFormula(TString(field.formula));
        // The role follows from the type alone: amount and taxed are real and become measures,
        // while id, group and bins become dimensions, although id and bins are integers.
        column->SetRole(TString(field.type == DT_REAL ? u"measure" : u"dimension"));
        federated->AddColumn(column);
    }
    federated->AddFilter(TString(u"[id] > 0"));
    federated->SetActiveExtract(true);

    MinTempNamespaceEditor names;
    RefCntPtr<ParameterDataSource> parameters = new ParameterDataSource(Parameter::GetDataSourceName());
    RefCntPtr<Parameter> rate =
        new Parameter(parameters->GetName(), FieldName::ParseLocal(TString(u"[rate]")), DT_REAL);
    rate->SetValue(DataValue(1.25));
    parameters->AddParameter(rate);
    // The parameters join the namespace before anything is written, because the federated source's
    // formula names one of them and the formatter is given this namespace.
    names.AddDataSource(parameters);
    const XMLOutputContext context;
    for (const auto &[name, dataSource] :
        {std::pair<const char *, RefCntPtr<DataSource>>{"formatter-federated-fields", federated},
            {"formatter-parameters", parameters}}) {
        // A new document for each data source, so the second seed does not contain the first.
        XMLDomFormatter output;
        DataSourceFormatter(names, output, context).OutputDataSourceFile(*dataSource);
        WriteSeed("data_source_parser", name, output.GetOutput().toUtf8());
    }
}

} // namespace

// Takes the fuzz folder and runs the writers one after the other. It returns 2 for a wrong number
// of arguments, 1 when a writer throws and 0 when all have run.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seed_writer <fuzz folder>\n");
        return 2;
    }
    // Set before any writer is called, since WriteSeed would otherwise build its paths from an
    // empty root.
    s_corpus = std::filesystem::path(argv[1]) / "corpus";
    // The first exception ends the run: later writers are skipped, while seeds already written
    // stay on the disk.
    try {
        WriteTupleSeeds();
        WriteCredentialSeeds();
        WriteRegistrySeeds();
        WriteMetadataSeeds();
        WriteQuerySeeds();
        WriteDialectSeeds();
        WriteVariableSeeds();
        WriteRelationSeeds();
        WriteDataSourceSeeds();
        // The default configuration's JSON text serves two targets, the configuration reader here
        // and the JSON helper below.
        WriteSeed("configuration", "default", VizoRuze::DataSyncConfiguration::CreateDefault()->ToJsonText().toUtf8());
        WriteSeed(
            "json_helper", "configuration", VizoRuze::DataSyncConfiguration::CreateDefault()->ToJsonText().toUtf8());
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
