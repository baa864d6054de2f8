/*
 * Checks OLE DB for OLAP access from the bottom up: variants and safe arrays, bound values in a
 * raw row buffer, type mapping, and then ODBOProtocol and AnalysisServicesConnection on top. The
 * upper tests run against an in-process provider that serves a cube loaded from a fixture. The
 * provider and the connection attributes meet through one provider name, so registration has to
 * come before a protocol is opened. Besides the returned data, the tests read the provider's
 * counters for requests and unreleased rows, and they switch on failures or edit the cube midway.
 */
#include "platform/cormixins/ODBOProtocol.h"

#include "platform/corcore/CancelMgr.h"
#include "platform/cordata/AnalysisServicesConnection.h"
#include "platform/cordata/AnalysisServicesDialect.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/cormixins/OleDbBinding.h"
#include "platform/corquery/MetadataRecordAttributes.h"
#include "platform/os/ComLite.h"
#include "tests/platform/cormixins/OdboTestProvider.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Com;
using namespace OleDb;

namespace {

// Used both for registering the provider and in the connection attributes. The two must agree, or
// opening fails as it does for the unregistered name tested below.
const TString kOdboProviderName(u"CorTest.CubeProvider");

// The password is a recognisable text, because the read-failure test searches the error messages
// for it.
AttributeMap OdboCubeAttributes()
{
    return AttributeMap{{DataConnectionAttrs::attrClass, u"cube-class"}, {DataConnectionAttrs::attrDatabase, u"BW"},
        {DataConnectionAttrs::attrTablename, u"SALES"}, {ODBOProtocol::attrProvider, kOdboProviderName},
        {DataConnectionAttrs::attrPassword, u"pw7"}};
}

// GoogleTest builds a new fixture for each test, so request counts, injected failures and cube
// edits never carry over to the next one. Destroying the provider also takes its name out of the
// registry.
class OdboProviderFixture : public ::testing::Test
{
protected:
    OdboProviderFixture() : m_provider(OdboTest::Cube::Load(CorTest::FromProgramFolder(ODBO_TEST_CUBE)))
    {
        // Done in the constructor so that the name is known before a test body calls Open().
        m_provider.Register(kOdboProviderName);
    }

    RefCntPtr<ODBOProtocol> Open() { return new ODBOProtocol(OdboCubeAttributes()); }

    OdboTest::Provider m_provider;
};

TEST(OdboComLite, VariantCopiesOwnTheirStringsAndArrays)
{
    // The explicit length of 3 keeps the embedded NUL in the text. A copy that stopped at the
    // first NUL would come back as "a" and fail the comparison.
    Variant text(TString(u"a\0b", 3));
    Variant copy = text;
    // Equal pointers would mean two variants owning one string, which would then be freed twice.
    EXPECT_NE(copy.value().bstrVal, text.value().bstrVal);
    EXPECT_EQ(BstrToString(copy.value().bstrVal), TString(u"a\0b", 3));

    // Each bound is an element count followed by a lower index, so the dimensions run 0..1, 1..3
    // and -1..0. The differing lower bounds catch index arithmetic that assumes zero.
    const SAFEARRAYBOUND bounds[3] = {{2, 0}, {3, 1}, {2, -1}};
    VARIANT array;
    VariantInit(&array);
    array.vt = VT_ARRAY | VT_VARIANT;
    array.parray = SafeArrayCreate(VT_VARIANT, 3, bounds);
    ASSERT_NE(array.parray, nullptr);
    // The highest valid index in each dimension, so an offset that is too large by one shows up
    // here.
    const int32_t corner[3] = {1, 3, 0};
    ASSERT_EQ(SafeArrayPutElement(array.parray, corner, &text.value()), S_OK);
    // The first dimension ends at 1, so index 2 is just past it while the other two indexes stay
    // valid.
    const int32_t outside[3] = {2, 3, 0};
    EXPECT_EQ(SafeArrayPutElement(array.parray, outside, &text.value()), DISP_E_BADINDEX);
    int32_t upper = 0;
    // SafeArrayGetUBound numbers dimensions from 1. The third has 2 elements starting at -1,
    // giving -1 + 2 - 1 = 0.
    ASSERT_EQ(SafeArrayGetUBound(array.parray, 3, &upper), S_OK);
    EXPECT_EQ(upper, 0);

    VARIANT arrayCopy;
    VariantInit(&arrayCopy);
    ASSERT_EQ(VariantCopy(&arrayCopy, &array), S_OK);
    // The source is cleared before the copy is read, so the read below succeeds only if the copy
    // has its own array and its own strings.
    VariantClear(&array);
    VARIANT element;
    ASSERT_EQ(SafeArrayGetElement(arrayCopy.parray, corner, &element), S_OK);
    EXPECT_EQ(BstrToString(element.bstrVal), TString(u"a\0b", 3));
    // The element read out is a copy with its own string, so it is cleared separately from the
    // array.
    VariantClear(&element);
    VariantClear(&arrayCopy);

    const SAFEARRAYBOUND square[2] = {{2, 0}, {2, 0}};
    SAFEARRAY *twoDimensions = SafeArrayCreate(VT_VARIANT, 2, square);
    ASSERT_NE(twoDimensions, nullptr);
    // Four dimensions are refused with null. The bounds array holds three entries, so the refusal
    // has to come before a fourth bound is read.
    EXPECT_EQ(SafeArrayCreate(VT_VARIANT, 4, bounds), nullptr);
    SafeArrayDestroy(twoDimensions);
    EXPECT_EQ(FormatHResult(E_FAIL), TString(u"0x80004005"));
}

// One row of the write test: the value, the binding it is written through, and the status and text
// expected back.
struct OdboBindingCase
{
    const char *name;
    Variant value;
    uint16_t type;
    // Size of a text field in bytes, terminator included: 4096 bytes hold 2047 UTF-16 units and a
    // NUL. Cases with a fixed-width type pass 0, as their size follows from the type.
    size_t maxLength;
    DBSTATUS status;
    TString text; // what reads back, as text
};

TEST(OdboBinding, WritesWithinTheFieldAndReadsBack)
{
    const TString longText(5000, u'x');
    // 2046 units plus a surrogate pair make 2048, one more than fits. Cutting at 2047 would leave
    // half a pair, so the whole pair has to go and 2046 units remain.
    TString pairAtEdge(2046, u'y');
    pairAtEdge += u"\U0001F600";
    Variant big;
    // The value is 2^32 - 1, the top of the unsigned 32-bit range. It is held in 64 bits so that
    // the same variant can fit UI4 exactly and overflow UI2.
    big.get()->vt = VT_I8;
    big.get()->llVal = 4294967295LL;
    const OdboBindingCase cases[] = {
        {"short text", Variant(TString(u"Sales")), OLEDBType::DBTYPE_WSTR, 4096, DBSTATUS_S_OK, TString(u"Sales")},
        {"text cut to 2047 units", Variant(longText), OLEDBType::DBTYPE_WSTR, 4096, DBSTATUS_S_TRUNCATED,
            TString(2047, u'x')},
        {"surrogate pair kept whole", Variant(pairAtEdge), OLEDBType::DBTYPE_WSTR, 4096, DBSTATUS_S_TRUNCATED,
            TString(2046, u'y')},
        {"NUL ends the text", Variant(TString(u"ab\0cd", 5)), OLEDBType::DBTYPE_WSTR, 4096, DBSTATUS_S_OK,
            TString(u"ab")},
        {"number as text", Variant::Int32(-17), OLEDBType::DBTYPE_WSTR, 64, DBSTATUS_S_OK, TString(u"-17")},
        {"largest UI4", big, OLEDBType::DBTYPE_UI4, 0, DBSTATUS_S_OK, TString(u"4294967295")},
        {"UI2 overflow", big, OLEDBType::DBTYPE_UI2, 0, DBSTATUS_E_DATAOVERFLOW, TString()},
        {"text to I4", Variant(TString(u" 42 ")), OLEDBType::DBTYPE_I4, 0, DBSTATUS_S_OK, TString(u"42")},
        {"word to I4", Variant(TString(u"many")), OLEDBType::DBTYPE_I4, 0, DBSTATUS_E_CANTCONVERTVALUE, TString()},
        {"NULL", Variant::Null(), OLEDBType::DBTYPE_WSTR, 4096, DBSTATUS_S_ISNULL, TString()},
    };
    for (const OdboBindingCase &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The fill byte marks untouched memory, and the row is far longer than the largest field,
        // so a write past the field's end is visible.
        std::vector<uint8_t> row(8200, 0xAB);
        DBBINDING binding;
        OLEDBProtocol::SetBinding(binding, 1, 16, testCase.type, testCase.maxLength, 8);
        EXPECT_EQ(OleDbBinding::WriteValue(testCase.value.value(), binding, row.data(), row.size()), testCase.status);
        // The value starts at offset 16, so a 4096-byte text field ends at 4112. The numeric cases
        // are given 4 bytes, the width of the widest among them, and end at 20.
        const size_t fieldEnd = 16 + (testCase.type == OLEDBType::DBTYPE_WSTR ? testCase.maxLength : 4);
        for (size_t index = fieldEnd; index < row.size(); ++index)
            ASSERT_EQ(row[index], 0xAB) << "byte " << index << " written";
        // The other statuses stand for a null or a failed conversion, which leave no value to
        // compare.
        if (testCase.status != DBSTATUS_S_OK && testCase.status != DBSTATUS_S_TRUNCATED)
            continue;
        const Variant back = OleDbBinding::ReadValue(row.data(), row.size(), binding);
        // The question mark stands in for a value that cannot be turned into text. No case expects
        // it, so such a failure cannot pass unnoticed.
        EXPECT_EQ(OleDbBinding::VariantToText(back.value()).value_or(TString(u"?")), testCase.text);
    }
}

TEST(OdboBinding, RefusesBindingsOutsideTheBuffer)
{
    std::vector<uint8_t> row(100, 0xAB);
    DBBINDING binding;
    // An 8-byte value at offset 96 would end at 104, beyond the 100-byte row.
    OLEDBProtocol::SetBinding(binding, 1, 96, OLEDBType::DBTYPE_I8);
    EXPECT_EQ(
        OleDbBinding::WriteValue(Variant::Int32(1).value(), binding, row.data(), row.size()), DBSTATUS_E_BADACCESSOR);
    // One byte is less than a single UTF-16 unit, so not even the terminator would fit.
    OLEDBProtocol::SetBinding(binding, 1, 0, OLEDBType::DBTYPE_WSTR, 1);
    EXPECT_EQ(OleDbBinding::WriteValue(Variant(TString(u"a")).value(), binding, row.data(), row.size()),
        DBSTATUS_E_BADACCESSOR);
    // A refused binding must leave the buffer untouched, not partly written.
    EXPECT_EQ(std::count(row.begin(), row.end(), 0xAB), 100);
    // From offset 98 two bytes remain, which is one UTF-16 unit. The read has to stop at the
    // buffer's end although the stated maximum is 4096 and no terminator was met.
    EXPECT_EQ(OleDbBinding::ReadWString(row.data(), row.size(), 98, 4096).size(), 1u);
}

TEST(OdboTypeHelpers, MapTypesBothWays)
{
    EXPECT_EQ(OLEDBProtocol::GetEquivalentLocalDataType(OLEDBType::DBTYPE_DBDATE), DT_DATE);
    EXPECT_EQ(OLEDBProtocol::GetEquivalentLocalDataType(OLEDBType::DBTYPE_GUID), DT_STRING);
    EXPECT_EQ(OLEDBProtocol::GetEquivalentLocalDataType(9999), DT_UNKNOWN);
    // A type may arrive as its number in text, 133 being DBTYPE_DBDATE, or as a DBTYPE name in
    // lower case. A bare SQL name such as CHAR is not recognised.
    EXPECT_EQ(OLEDBProtocol::GetEquivalentVariableDataType(TString(u"133")), DT_DATE);
    EXPECT_EQ(OLEDBProtocol::GetEquivalentVariableDataType(TString(u"dbtype_r8")), DT_REAL);
    EXPECT_EQ(OLEDBProtocol::GetEquivalentVariableDataType(TString(u"CHAR")), DT_UNKNOWN);
    EXPECT_EQ(OLEDBProtocol::GetEquivalentRemoteDataType(DT_STRING), OLEDBType::DBTYPE_WSTR);
    EXPECT_TRUE(OLEDBProtocol::TypeHasPrecisionScale(OLEDBType::DBTYPE_NUMERIC));
    EXPECT_FALSE(OLEDBProtocol::TypeHasPrecisionScale(OLEDBType::DBTYPE_R8));
    EXPECT_EQ(OLEDBProtocol::RemoteTypeToString(OLEDBType::DBTYPE_UI4), TString(u"DBTYPE_UI4"));
    // A number without a known name still yields readable text, made of the prefix and the number.
    EXPECT_EQ(OLEDBProtocol::RemoteTypeToString(77), TString(u"DBTYPE_77"));

    VARIANT date;
    VariantInit(&date);
    date.vt = VT_DATE;
    // OLE dates count days from 1899-12-30.
    date.date = 45322.0; // 2024-01-31
    EXPECT_EQ(OLEDBProtocol::DataValueFromVariant(date, DT_DATE).GetDate(), DateTime(2024, 1, 31));
    // Text that is not a number becomes a null value instead of raising an error.
    EXPECT_TRUE(OLEDBProtocol::DataValueFromVariant(Variant(TString(u"x")).value(), DT_INTEGER).IsNull());
    EXPECT_TRUE(OLEDBProtocol::DataValueFromVariant(Variant::Null().value(), DT_STRING).IsNull());
    // With DT_UNKNOWN requested, the variant's own type decides the result.
    EXPECT_EQ(OLEDBProtocol::DataValueFromVariant(Variant::Real(2.5).value(), DT_UNKNOWN).GetDataType(), DT_REAL);
}

TEST_F(OdboProviderFixture, OdboSessionOpensOnlyWithARegisteredProvider)
{
    RefCntPtr<ODBOProtocol> protocol = Open();
    std::vector<TString> catalogs;
    protocol->EnumerateDatabases(OdboCubeAttributes(), catalogs);
    EXPECT_EQ(catalogs, (std::vector<TString>{TString(u"BW"), TString(u"BW2")}));

    // Differs from the working attributes in the provider name alone, so the refusal can be put
    // down to that.
    AttributeMap other = OdboCubeAttributes();
    other[ODBOProtocol::attrProvider] = u"Not.Registered";
    try {
        ODBOProtocol refused(other);
        FAIL() << "an unregistered provider opened";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 7);
        EXPECT_NE(failure.GetMessage().toUtf8().find("OLE DB for OLAP"), std::string::npos);
    }
}

// The expected list is depth first: a dimension, its hierarchies, the levels of each hierarchy,
// and the measures last. The number before a name is the record's class as an integer.
TEST_F(OdboProviderFixture, OdboBaseReadAsksPerDimensionAndHierarchy)
{
    RefCntPtr<ODBOProtocol> protocol = Open();
    std::vector<MetadataRecord> records;
    protocol->ReadMetadata(OdboCubeAttributes(), records);
    std::vector<std::string> names;
    for (const MetadataRecord &record : records)
        names.push_back(
            std::to_string(static_cast<int>(record.GetClass())) + " " + record.GetLocalName().GetFullValue().toUtf8());
    EXPECT_EQ(names,
        (std::vector<std::string>{"3 [0CALDAY]", "4 [0CALDAY].[0CALDAY]", "2 [0CALDAY].[0CALDAY].[(All)]",
            "2 [0CALDAY].[0CALDAY].[Day]", "3 [0CUSTOMER]", "4 [0CUSTOMER].[0CUSTOMER]",
            "2 [0CUSTOMER].[0CUSTOMER].[(All)]", "2 [0CUSTOMER].[0CUSTOMER].[Customer]", "4 [0CUSTOMER].[REGION]",
            "2 [0CUSTOMER].[REGION].[(All)]", "2 [0CUSTOMER].[REGION].[Region]", "2 [0CUSTOMER].[REGION].[Country]",
            "1 [Revenue]"}));
    // One hierarchy request for each of the 2 dimensions and one level request for each of the 3
    // hierarchies. A single unrestricted read would give the same records but other counts.
    EXPECT_EQ(m_provider.RequestCount(u"MDSCHEMA_HIERARCHIES"), 2);
    EXPECT_EQ(m_provider.RequestCount(u"MDSCHEMA_LEVELS"), 3);
    // Indexes follow the list above: 8 is the REGION hierarchy, 5 the CUSTOMER one, 3 the Day
    // level and 12 the measure.
    EXPECT_TRUE(records[8].IsDefault());
    EXPECT_FALSE(records[5].IsDefault());
    EXPECT_EQ(records[8].GetApproxCnt(), 12u); // the last level with a count
    EXPECT_EQ(records[3].GetRemoteType(), LevelType_Time);
    EXPECT_EQ(records[12].GetLocalType(), DT_REAL);
}

TEST_F(OdboProviderFixture, OdboReadFailuresAreTypedAndReleaseRows)
{
    RefCntPtr<ODBOProtocol> protocol = Open();
    // The first GetNextRows call on the dimensions rowset returns E_FAIL, which is the 0x80004005
    // looked for in the message.
    m_provider.FailGetNextRows(u"MDSCHEMA_DIMENSIONS", 1);
    std::vector<MetadataRecord> records;
    try {
        protocol->ReadMetadata(OdboCubeAttributes(), records);
        FAIL() << "the read went on";
    } catch (const DataSourceException &failure) {
        EXPECT_NE(failure.GetMessage().toUtf8().find("GetNextRows"), std::string::npos);
        EXPECT_NE(failure.GetMessage().toUtf8().find("0x80004005"), std::string::npos);
        // Searches the concatenated messages, not just the top one, so that the password cannot
        // slip out through a nested error.
        EXPECT_EQ(failure.GetConcatenatedMessages().find(u"pw7"), TString::npos);
    }
    EXPECT_EQ(m_provider.OutstandingRows(), 0);

    // Zero switches the failure off, because the rowset numbers its calls from 1.
    m_provider.FailGetNextRows(u"MDSCHEMA_DIMENSIONS", 0);
    // Rowsets are copied from the cube when requested, so the protocol that is already open sees
    // this edit on its next read.
    m_provider.EditCube([](OdboTest::Cube &cube) { cube.rowsets[u"MDSCHEMA_MEASURES"].RemoveColumn(u"MEASURE_NAME"); });
    try {
        protocol->ReadMetadata(OdboCubeAttributes(), records);
        FAIL() << "a missing column was read";
    } catch (const DataSourceException &failure) {
        EXPECT_NE(failure.GetMessage().toUtf8().find("MEASURE_NAME"), std::string::npos);
    }
}

TEST_F(OdboProviderFixture, OdboQueriesRunThroughCommands)
{
    RefCntPtr<ODBOProtocol> protocol = Open();
    // The provider finds a result by the exact query text, so even a changed space here would make
    // the query unknown.
    const TString query(u"SELECT {[Measures].[Revenue]} ON 0 FROM [SALES] CELL PROPERTIES VALUE, FORMAT_STRING");
    // FORE_COLOR is not among the query's cell properties. It must come back as null in its own
    // place, so that results still line up with the requested names.
    const std::vector<DataValue> values = protocol->GetCellProperties(
        OdboCubeAttributes(), query, DT_REAL, {TString(u"VALUE"), TString(u"FORMAT_STRING"), TString(u"FORE_COLOR")});
    ASSERT_EQ(values.size(), 3u);
    EXPECT_DOUBLE_EQ(values[0].GetReal(), 1234.5);
    EXPECT_EQ(values[1].GetString(), TString(u"#,##0.00"));
    EXPECT_TRUE(values[2].IsNull());

    RefCntPtr<TupleSource> rows = protocol->RunQuery(RawQuery(query, false, false, false, true), {});
    ASSERT_EQ(rows->GetColumnCount(), 2u);
    ASSERT_TRUE(rows->HasMoreTuples());
    EXPECT_DOUBLE_EQ(rows->NextTuple()->GetDataValue(0).GetReal(), 1234.5);
    // The provider has no result for this text and fails Execute, which has to surface as a
    // DataSourceException.
    EXPECT_THROW(
        protocol->RunQuery(RawQuery(TString(u"SELECT nothing"), false, false, false, true), {}), DataSourceException);
}

class OdboTestDialect : public AnalysisServices8Dialect
{ };

// A factory for Protocol::RegisterProtocol, through which the connection obtains its protocol by
// class name.
RefCntPtr<IProtocol> NewOdboTestProtocol(const AttributeMap &attributes)
{
    return new ODBOProtocol(attributes);
}

TEST_F(OdboProviderFixture, OdboMDXConnectionRunsAndChecksQueries)
{
    // Declared before the connection, which is given its address, so that it is destroyed after
    // it.
    const OdboTestDialect dialect;
    AttributeMap attributes = OdboCubeAttributes();
    // This class name selects the factory registered on the next line. Both have to be in place
    // before Connect.
    attributes[DataConnectionAttrs::attrClass] = u"odbo-test-cube";
    Protocol::RegisterProtocol(TString(u"odbo-test-cube"), &NewOdboTestProtocol, nullptr, nullptr, nullptr);
    RefCntPtr<AnalysisServicesConnection> connection = new AnalysisServicesConnection(attributes);
    connection->SetBaseDialect(&dialect);
    // CheckQuery returns an error text, and an empty one means the query was accepted.
    EXPECT_FALSE(connection->CheckQuery(TString(u"SELECT nothing")).empty()); // not open yet
    connection->Connect(false);
    const TString query = connection->FormatSelect(TString(u"{[Measures].[Revenue]}"), TString(),
                              connection->MangleIdentifier(u"SALES"), TString()) +
        u" CELL PROPERTIES VALUE, FORMAT_STRING";
    EXPECT_EQ(
        query, TString(u"SELECT {[Measures].[Revenue]} ON COLUMNS FROM [SALES] CELL PROPERTIES VALUE, FORMAT_STRING"));
    // Written with ON 0, unlike the formatted query above, because the provider matches the text
    // exactly.
    EXPECT_EQ(connection->CheckQuery(
                  TString(u"SELECT {[Measures].[Revenue]} ON 0 FROM [SALES] CELL PROPERTIES VALUE, FORMAT_STRING")),
        TString());
    EXPECT_FALSE(connection->CheckQuery(TString(u"SELECT nothing")).empty());
    EXPECT_EQ(connection->FormatProperty(MDX_PROPERTY_UNIQUE_NAME), TString(u"MEMBER_UNIQUE_NAME"));
    EXPECT_EQ(connection->FormatSolveOrder(), TString(u", SOLVE_ORDER = 65535"));

    std::vector<MetadataRecord> records;
    connection->GetProtocol()->ReadMetadata(attributes, records);
    // Set before the records are interpreted, since the measure's parent name is expected to be
    // built from it.
    connection->SetNameOfMeasuresDimension(TString(u"Key Figures"));
    connection->InterpretMetadata(records);
    const std::vector<MetadataRecord> measures = connection->GetCubeRecords(MetadataRecordClass::Measure);
    ASSERT_EQ(measures.size(), 1u);
    EXPECT_EQ(measures[0].GetParentName().GetFullValue(), TString(u"[Key Figures]"));
    EXPECT_EQ(connection->GetCubeRecords(MetadataRecordClass::Dimension).size(), 2u);
    connection->Disconnect();
    // The registration is made through a static call and does not end with the connection, so it
    // is removed explicitly.
    Protocol::ForgetClassForTesting(TString(u"odbo-test-cube"));
}

TEST(OdboLevelTypes, FromProviderFlags)
{
    EXPECT_EQ(ODBOProtocol::LevelTypeFromODBO(0x0000), LevelType_Regular);
    EXPECT_EQ(ODBOProtocol::LevelTypeFromODBO(0x0001), LevelType_All);
    EXPECT_EQ(ODBOProtocol::LevelTypeFromODBO(0x0002), LevelType_Calculated);
    // 0x0204 is the time flag 0x0004 combined with the bit for days. A comparison with 0x0004
    // alone would miss it, so the time flag has to be tested as a bit.
    EXPECT_EQ(ODBOProtocol::LevelTypeFromODBO(0x0204), LevelType_Time);
}

} // namespace
