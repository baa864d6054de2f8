/*
 * Checks the printed form of new and of given identifiers.
 */
#include "platform/corcore/TUUID.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

TEST(TUUID, NewIdentifiersAreRandomVersionFourInTheLowerCaseGroupedForm)
{
    std::set<TString> seen;
    for (int index = 0; index < 100; ++index) {
        const TString text = TUUID::CreateUUID().ToString(0);
        // The fixed 4 is the version digit, and 8, 9, a or b carries the variant bits.
        EXPECT_TRUE(std::regex_match(
            text.toUtf8(), std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
            << text.toUtf8();
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(TUUID, KeptBytesPrintInOrder)
{
    TUUID::Bytes bytes{};
    for (size_t index = 0; index < bytes.size(); ++index)
        bytes[index] = static_cast<uint8_t>(index * 17);
    EXPECT_EQ(TUUID(bytes).ToString(), TString(u"00112233-4455-6677-8899-aabbccddeeff"));
    EXPECT_EQ(TUUID(bytes).GetBytes(), bytes);
}
