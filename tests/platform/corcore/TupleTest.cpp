#include "platform/corcore/Tuple.h"

#include "platform/corsys/CorvaneException.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(TupleTest, BuilderMakesTheValuesInTheTuplesBlock)
{
    TupleBuilder builder(3);
    builder.Emplace(7);
    builder.EmplaceResult([] { return DataValue(GetUnknownCollation(), TString(40, u'z')); });
    builder.Emplace(DataValue::MakeNull(DT_DATE));
    const RefCntPtr<Tuple> tuple = builder.Finish();

    ASSERT_EQ(tuple->GetValueCount(), 3u);
    EXPECT_EQ(tuple->GetDataValue(0), DataValue(7));
    EXPECT_EQ(tuple->GetDataValue(1).GetString(), TString(40, u'z'));
    EXPECT_TRUE(tuple->GetDataValue(2).IsNull());
    const auto *block = reinterpret_cast<const unsigned char *>(tuple.get());
    const auto *firstValue = reinterpret_cast<const unsigned char *>(&tuple->GetDataValue(0));
    EXPECT_GE(firstValue, block + sizeof(Tuple));
    EXPECT_LT(firstValue, block + sizeof(Tuple) + alignof(DataValue));
    EXPECT_THROW(tuple->GetDataValue(3), CorvaneException);
}

TEST(TupleTest, ValueThatFailsMidwayLeavesNothingBehind)
{
    // The sanitizer build finds a leak of the block or of the values made before the failure.
    TupleBuilder builder(3);
    builder.Emplace(GetUnknownCollation(), TString(64, u'a'));
    EXPECT_THROW(
        builder.EmplaceResult([]() -> DataValue { throw std::runtime_error("unreadable"); }), std::runtime_error);
}

TEST(TupleTest, UnfinishedOrOverfullTupleIsALogicError)
{
    TupleBuilder unfinished(2);
    unfinished.Emplace(1);
    EXPECT_THROW(unfinished.Finish(), CorvaneException);

    TupleBuilder full(1);
    full.Emplace(1);
    EXPECT_THROW(full.Emplace(2), CorvaneException);
    EXPECT_EQ(full.Finish()->GetValueCount(), 1u);
}

TEST(TupleTest, TupleFromAVectorKeepsEveryValue)
{
    const RefCntPtr<Tuple> tuple(
        new Tuple({DataValue(1), DataValue(GetBinaryCollation(), TString(u"two")), DataValue()}));
    std::vector<DataValue> values(tuple->GetValues().begin(), tuple->GetValues().end());
    const std::vector<DataValue> expected = {
        DataValue(1), DataValue(GetBinaryCollation(), TString(u"two")), DataValue()};
    EXPECT_EQ(values, expected);
    EXPECT_EQ(RefCntPtr<Tuple>(new Tuple())->GetValues().size(), 0u);
}

} // namespace
