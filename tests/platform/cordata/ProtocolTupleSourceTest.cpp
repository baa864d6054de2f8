/*
 * Checks that a ProtocolTupleSource answers questions about its columns from the metadata records
 * it is built with, without a row being read. A stub subclass ends its rows at once, so that the
 * base can be constructed, and the test gives it two columns, one with a collation and a width and
 * one with neither, then compares the answers.
 */
#include "platform/cordata/ProtocolTupleSource.h"

#include <gtest/gtest.h>

namespace {

class NoRowsSource : public ProtocolTupleSource
{
public:
    using ProtocolTupleSource::ProtocolTupleSource;
    bool HasMoreTuples() const override { return false; }
    RefCntPtr<Tuple> NextTuple() override { return {}; }
};

TEST(PlatformProtocolTupleSource, AnswersColumnQuestionsFromItsRecords)
{
    MetadataRecord name(MetadataRecordClass::Column, u"Name", OLEDBType::DBTYPE_WSTR, DT_STRING);
    name.SetCollation(Collation(u"LEN_RUS", Collation::CaseSensitive));
    name.SetWidth(80);
    const MetadataRecord amount(MetadataRecordClass::Column, u"Amount", OLEDBType::DBTYPE_R8, DT_REAL);
    RefCntPtr<TupleSource> source(new NoRowsSource({name, amount}));

    ASSERT_EQ(source->GetColumnCount(), 2u);
    EXPECT_EQ(source->GetColumnKey(0), FieldName::ParseUnquoted(u"Name"));
    EXPECT_EQ(source->GetColumnCollation(0), name.GetCollation());
    EXPECT_EQ(source->GetColumnCollation(1), GetUnknownCollation());
    EXPECT_EQ(source->GetColumnDataType(1), DT_REAL);
    EXPECT_EQ(source->GetColumnRemoteType(0), OLEDBType::DBTYPE_WSTR);
    EXPECT_TRUE(source->HasColumnWidth(0));
    EXPECT_EQ(source->GetColumnWidth(0), 80u);
    EXPECT_FALSE(source->HasColumnWidth(1));
    EXPECT_TRUE(source->GetColumnMetadata(1) == amount);
    // Two records give the indexes 0 and 1, so 2 is the first index out of range, and it must
    // throw.
    EXPECT_THROW(source->GetColumnDataType(2), LogicException);
}

} // namespace
