// The raw SQL call: its template written with the other arguments in its placeholders.
#include "platform/cordata/SQLExpressionWriter.h"
#include "platform/cordata/BaseDialect.h"

#include <gtest/gtest.h>

namespace sql_expression_writer_test {

QueryExpressionRef Text(const char16_t *text)
{
    // Carries the collation that GetUnknownCollation returns, since a text DataValue is built from
    // a collation and a string.
    return new LiteralQueryExpression(DataValue(GetUnknownCollation(), TString(text)));
}

QueryExpressionRef Field(const char16_t *name)
{
    return new IdentifierQueryExpression(FieldName(QualifiedName({TString(name)})));
}

// The first argument is the template; the ones after it fill %1, %2 and so on in order.
QueryExpressionRef RawSQL(std::vector<QueryExpressionRef> arguments)
{
    return new FunctionCallQueryExpression(TString(SQLExpressionWriter::kRawSQLString), std::move(arguments));
}

class RawSQLWriting : public ::testing::Test
{
protected:
    RawSQLWriting() : m_dialect(u"test", VersionNumber())
    {
        // The scope pairs the bare field name with SQL that is already written, so Field(u"name")
        // comes out as "t"."name" and brings DT_STRING with it.
        SQLExpression name;
        name.text = u"\"t\".\"name\"";
        name.info.type = DT_STRING;
        m_scope.push_back({FieldName(QualifiedName({TString(u"name")})), name});
    }
    SQLExpression Write(const QueryExpressionRef &expression) const
    {
        return SQLExpressionWriter(m_dialect, m_scope).Write(*expression);
    }

    SQLDialect m_dialect;
    SQLScope m_scope;
};

TEST_F(RawSQLWriting, TheTemplateTakesTheWrittenArgumentsOnce)
{
    const SQLExpression written = Write(RawSQL({Text(u"TO_NCHAR(%1)"), Field(u"name")}));
    EXPECT_EQ(written.text, TString(u"TO_NCHAR(\"t\".\"name\")"));
    EXPECT_EQ(written.info.type, DT_STRING);
    // A literal argument is written by the dialect, and what it holds is never read as a
    // placeholder again.
    EXPECT_EQ(Write(RawSQL({Text(u"CONCAT(%1, %2)"), Text(u"%2'"), Field(u"name")})).text,
        TString(u"CONCAT('%2''', \"t\".\"name\")"));
    // With no placeholder in the template, no further argument is needed and the text passes
    // through unchanged.
    EXPECT_EQ(Write(RawSQL({Text(u"SYSDATE")})).text, TString(u"SYSDATE"));
}

TEST_F(RawSQLWriting, ACallWithoutATextTemplateIsNotPushed)
{
    // Three ways to lack a text template: no argument at all, a column in first place, and a
    // literal that holds an integer.
    EXPECT_THROW(Write(RawSQL({})), NotPushable);
    EXPECT_THROW(Write(RawSQL({Field(u"name"), Field(u"name")})), NotPushable);
    EXPECT_THROW(
        Write(RawSQL({QueryExpressionRef(new LiteralQueryExpression(DataValue(std::int64_t(1))))})), NotPushable);
}

} // namespace sql_expression_writer_test
