/*
 * Checks how TupleBuilder fills a tuple of a fixed number of values and when it reuses an earlier
 * one. Values are added in order, by Emplace or EmplaceResult for new ones or by Next for a place
 * to set, and Finish hands the tuple over once every place is filled. Given a last tuple, the
 * builder refills its block if nobody else holds it and it has the right shape.
 */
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
    // The first value must begin behind the Tuple object, with less than one alignment of padding,
    // which proves that it lies in the same block and not in a separate allocation.
    EXPECT_GE(firstValue, block + sizeof(Tuple));
    EXPECT_LT(firstValue, block + sizeof(Tuple) + alignof(DataValue));
    // Three values have the indexes 0 to 2, so 3 is the first one out of range.
    EXPECT_THROW(tuple->GetDataValue(3), CorvaneException);
}

TEST(TupleTest, ValueThatFailsMidwayLeavesNothingBehind)
{
    // The sanitizer build finds a leak of the block or of the values made before the failure.
    TupleBuilder builder(3);
    builder.Emplace(GetUnknownCollation(), TString(64, u'a'));
    // The exception passes through to the caller. The builder then holds one finished value and
    // two unfilled places, and its destructor must destroy just that one.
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
    // The refused second value leaves the builder usable, with its one value intact.
    EXPECT_EQ(full.Finish()->GetValueCount(), 1u);
}

TEST(TupleTest, RefillReusesOnlyATupleNoOneElseHolds)
{
    // Takes the last tuple by value, so a caller that moves it in gives up its own reference. The
    // first value is the length of the text, which makes each refill recognisable.
    const auto make = [](RefCntPtr<Tuple> last, const TString &text) {
        TupleBuilder builder(std::move(last), 2);
        builder.Next().SetInt(static_cast<int64_t>(text.size()));
        builder.Next().AssignString(text);
        return builder.Finish();
    };
    RefCntPtr<Tuple> first = make(nullptr, TString(40, u'a'));
    // Raw addresses are kept because first is moved away below and can no longer be asked.
    const Tuple *firstBlock = first.get();
    const char16_t *firstText = first->GetDataValue(1).GetStringIfText()->data();

    // Only the builder holds it: the same block and the same text buffer, with the new values.
    RefCntPtr<Tuple> second = make(std::move(first), TString(30, u'b'));
    EXPECT_EQ(second.get(), firstBlock);
    // The 30 characters fit into the buffer made for 40, so the text is overwritten in place.
    EXPECT_EQ(second->GetDataValue(1).GetStringIfText()->data(), firstText);
    EXPECT_EQ(second->GetDataValue(0), DataValue(30));
    EXPECT_EQ(second->GetDataValue(1).GetString(), TString(30, u'b'));

    // A reader still holds it: a new tuple, and the held one keeps its values.
    const RefCntPtr<Tuple> held = second;
    // Moving second leaves held as the other owner, so the builder is not alone and must not touch
    // the block.
    const RefCntPtr<Tuple> third = make(std::move(second), TString(u"c"));
    EXPECT_NE(third.get(), held.get());
    EXPECT_EQ(held->GetDataValue(1).GetString(), TString(30, u'b'));
    EXPECT_EQ(third->GetDataValue(1).GetString(), TString(u"c"));

    // Another number of values, or a tuple made from a vector: a new one too.
    RefCntPtr<Tuple> fromVector(new Tuple({DataValue(1), DataValue(2)}));
    const Tuple *vectorTuple = fromVector.get();
    EXPECT_NE(make(std::move(fromVector), TString(u"d")).get(), vectorTuple);
    // The last tuple has two values and three are wanted.
    TupleBuilder wider(make(nullptr, TString(u"e")), 3);
    for (int index = 0; index < 3; ++index)
        wider.Next().SetInt(index);
    EXPECT_EQ(wider.Finish()->GetValueCount(), 3u);
}

TEST(TupleTest, RefillMustSetEveryValueAndNoMore)
{
    RefCntPtr<Tuple> last;
    {
        TupleBuilder builder(1);
        builder.Next().SetInt(1);
        last = builder.Finish();
    }
    TupleBuilder unfinished(std::move(last), 1);
    // The value 1 from the earlier round is still in the tuple but does not count as set.
    EXPECT_THROW(unfinished.Finish(), CorvaneException);
    unfinished.Next().SetInt(2);
    // The single place is taken, so a further one is refused; the builder can still finish with
    // the 2.
    EXPECT_THROW(unfinished.Next(), CorvaneException);
    EXPECT_EQ(unfinished.Finish()->GetDataValue(0), DataValue(2));
}

TEST(TupleTest, TupleFromAVectorKeepsEveryValue)
{
    const RefCntPtr<Tuple> tuple(
        new Tuple({DataValue(1), DataValue(GetBinaryCollation(), TString(u"two")), DataValue()}));
    std::vector<DataValue> values(tuple->GetValues().begin(), tuple->GetValues().end());
    const std::vector<DataValue> expected = {
        DataValue(1), DataValue(GetBinaryCollation(), TString(u"two")), DataValue()};
    EXPECT_EQ(values, expected);
    // A tuple without values is valid and gives an empty range.
    EXPECT_EQ(RefCntPtr<Tuple>(new Tuple())->GetValues().size(), 0u);
}

} // namespace
