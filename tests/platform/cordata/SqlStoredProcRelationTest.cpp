// The stored-procedure relation's helpers: literal arguments as the parameter takes them, the key
// of the argument values, what visitors see, and the check of the user a connection acts for.
#include "platform/cordata/SQLStoredProcRelation.h"
#include "platform/cordata/Column.h"
#include "platform/cordata/DataConnection.h"
#include "platform/cordata/DataConnectionAuthentication.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"

#include <gtest/gtest.h>

#include <optional>

namespace stored_proc_relation {

// Only the type varies between cases, so a case's result depends on that type and the argument and
// not on the parameter's name.
MetadataRecord Parameter(DataType type)
{
    return MetadataRecord(MetadataRecordClass::Column, TString(u"@p"), 0, type);
}

DataValue Text(const char16_t *text)
{
    return DataValue(GetUnknownCollation(), TString(text));
}

TEST(SqlStoredProcRelation, ALiteralArgumentTakesTheParametersTypeOrIsRefused)
{
    // An empty expected value means the argument must be refused. A case that expects NULL holds a
    // DataValue that is NULL, which is a different thing from holding nothing.
    struct Case
    {
        const char *name;
        DataType parameter;
        DataValue argument;
        std::optional<DataValue> expected;
    };
    const Case cases[] = {
        {"same type", DT_STRING, Text(u"it's"), Text(u"it's")},
        {"integer to real", DT_REAL, DataValue(int64_t(3)), DataValue(3.0)},
        {"NULL keeps its kind under the parameter's type", DT_DATE, DataValue::MakeNull(DT_STRING),
            DataValue::MakeNull(DT_DATE)},
        {"any value for a parameter of unknown type", DT_UNKNOWN, DataValue(true), DataValue(true)},
        {"text for a number", DT_INTEGER, Text(u"5; drop table t"), std::nullopt},
        {"real for an integer", DT_INTEGER, DataValue(2.5), std::nullopt},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        if (!testCase.expected) {
            // The text "5; drop table t" must end here and not be passed on as a number, and so
            // must 2.5 for an integer, which would otherwise have to be rounded.
            EXPECT_THROW(SQLStoredProcedureMetadataHelpers::ValidateActualArgument(
                             Parameter(testCase.parameter), testCase.argument),
                DataSourceException);
            continue;
        }
        const DataValue value =
            SQLStoredProcedureMetadataHelpers::ValidateActualArgument(Parameter(testCase.parameter), testCase.argument);
        EXPECT_EQ(value.GetDataType(), testCase.expected->GetDataType());
        EXPECT_EQ(value.IsNull(), testCase.expected->IsNull());
        // Plain equality is asked only of ordinary values. The NULL case is settled by the two
        // checks above: the type must have become DT_DATE although the argument came as DT_STRING,
        // and the value must still be NULL.
        if (!value.IsSpecial()) {
            EXPECT_EQ(value, *testCase.expected);
        }
    }
}

TEST(SqlStoredProcRelation, TheKeyChangesWithABoundParametersValueAndCannotBeForged)
{
    // The column's name has the same two parts, Parameters and Qty, as the QualifiedName bound to
    // @qty below. That match is what lets the helper find the column.
    RefCntPtr<Column> quantity(
        new Column(FieldName::ParseGlobal(u"[Parameters].[Qty]"), DT_INTEGER, kColumnClassParameter));
    quantity->SetValue(DataValue(int64_t(5)));
    RefCntPtr<DataSource> parameters(
        new DataSource(TString(u"Parameters"), RefCntPtr<DataConnection>(new DataConnection(AttributeMap()))));
    parameters->AddColumn(quantity);
    // @qty has both a literal 1 and a binding, while @name has an empty QualifiedName and so only
    // its literal counts.
    const SQLStoredProcRelation::ActualParameters arguments{
        {u"@qty", ActualParameter(u"@qty", DataValue(int64_t(1)), QualifiedName({u"Parameters", u"Qty"}))},
        {u"@name", ActualParameter(u"@name", Text(u"a"), QualifiedName())}};

    const TString five = SQLStoredProcRelationHelper::ResolveParameterValues(parameters, arguments);
    // The column is changed after it was added to the data source, and the arguments stay as they
    // are. The key can differ only if the helper reads the column's value at each call.
    quantity->SetValue(DataValue(int64_t(6)));
    const TString six = SQLStoredProcRelationHelper::ResolveParameterValues(parameters, arguments);
    EXPECT_NE(five, six);
    // A missing parameters data source reads the bound one as NULL, not as its literal.
    EXPECT_NE(SQLStoredProcRelationHelper::ResolveParameterValues(nullptr, arguments), five);
    // A value that holds the separators does not read as two arguments.
    const SQLStoredProcRelation::ActualParameters one{
        {u"@a", ActualParameter(u"@a", Text(u"x;@b=y"), QualifiedName())}};
    // Joined without any quoting, both sets would give "@a=x;@b=y": the first from one value that
    // holds the separators, the second from two arguments.
    const SQLStoredProcRelation::ActualParameters two{{u"@a", ActualParameter(u"@a", Text(u"x"), QualifiedName())},
        {u"@b", ActualParameter(u"@b", Text(u"y"), QualifiedName())}};
    EXPECT_NE(SQLStoredProcRelationHelper::ResolveParameterValues(nullptr, one),
        SQLStoredProcRelationHelper::ResolveParameterValues(nullptr, two));
}

TEST(SqlStoredProcRelation, ValidatesTheUserToActForOnlyWhereTheClassMustImpersonate)
{
    const TString className(u"cortest-impersonating");
    // The registry is static and so outlives this test. The class counts as one that must
    // impersonate only when its attributes hold a non-empty "must", which lets the same class
    // serve both kinds of case.
    DataConnectionAuthentication::sMustImpersonateValidators.Register(
        className, [](const AttributeMap &attributes) { return !LookupString(attributes, u"must").empty(); });
    // Gives 0 when validation passes and the exception's type when it throws, so that one
    // comparison covers both outcomes.
    const auto typeOf = [&className](const TString &user, bool must) {
        // The user attribute is present in every call, even when empty, so the cases differ in its
        // value and not in whether it exists.
        AttributeMap attributes{
            {DataConnectionAttrs::attrClass, className}, {DataConnectionAttrs::attrImpersonateUser, user}};
        if (must)
            attributes[TString(u"must")] = TString(u"yes");
        try {
            DataConnectionAuthentication::ValidateImpersonationAttributes(attributes);
            return 0;
        } catch (const DataSourceException &failure) {
            return failure.GetType();
        }
    };
    EXPECT_EQ(typeOf(TString(), false), 0);
    EXPECT_EQ(typeOf(TString(u"viewer"), true), 0);
    // Blanks count as no user at all, so the failure is the one for a missing identity.
    EXPECT_EQ(typeOf(TString(u"  "), true), DataSourceExceptionTypes::kIdentityRequired);
    // The length 7 counts the NUL inside the text. Without it the string would end at the NUL and
    // become the ordinary name "view", and nothing would be refused.
    EXPECT_EQ(typeOf(TString(u"view\0er", 7), true), DataSourceExceptionTypes::kGeneral);
    // Takes the validator out again, or it would stay registered for tests that run later in the
    // same process.
    DataConnectionAuthentication::sMustImpersonateValidators.Remove(className);
}

} // namespace stored_proc_relation
