/*
 * Tests multi-part names and collations. A QualifiedName is a list of components that can be
 * written as bracketed text, parsed back, and extended or shortened at either end. A Collation is
 * compared in two ways, strictly and by equivalence.
 */
#include "platform/corcore/QualifiedName.h"
#include "platform/corcore/Collation.h"

#include <gtest/gtest.h>

#include <unordered_map>

namespace {

TEST(PlatformQualifiedName, FullFormRoundTrips)
{
    // Dots and brackets inside a component must not be taken for separators or quotes. One empty
    // component and no component at all are separate cases.
    const std::vector<std::vector<TString>> names = {
        {u"dbo", u"Orders"},
        {u"a.b", u"c]d", u"[e"},
        {u""},
        {u"\U0001F600"},
        {},
    };
    for (const std::vector<TString> &components : names) {
        const QualifiedName name(components);
        EXPECT_EQ(QualifiedName::ParseLocal(name.GetFullValue()), name) << name.GetFullValue().toUtf8();
        EXPECT_EQ(QualifiedName::ParseGlobal(name.GetFullValue()), name);
    }
    // A closing bracket within a component is doubled, so x]y becomes [x]]y].
    EXPECT_EQ(QualifiedName({u"x]y", u"z"}).GetFullValue(), u"[x]]y].[z]");
}

TEST(PlatformQualifiedName, ParsesAndEdits)
{
    QualifiedName name = QualifiedName::ParseLocal(u"dbo.[Order Details]");
    ASSERT_EQ(name.GetCount(), 2u);
    EXPECT_EQ(name.GetRootValue(), u"dbo");
    EXPECT_EQ(name.GetLeafValue(), u"Order Details");
    name.PushRoot(u"sales");
    name.PushValue(u"Quantity");
    EXPECT_EQ(name.GetFullValue(), u"[sales].[dbo].[Order Details].[Quantity]");
    EXPECT_EQ(name.PopRoot(), u"sales");
    EXPECT_EQ(name.PopValue(), u"Quantity");
    EXPECT_EQ(name.GetCount(), 2u);

    // No syntax is read here: the whole text, brackets and dot included, becomes one component,
    // while an empty text gives an empty name.
    const QualifiedName unquoted = QualifiedName::ParseUnquoted(u"[a].[b]");
    ASSERT_EQ(unquoted.GetCount(), 1u);
    EXPECT_EQ(unquoted.GetLeafValue(), u"[a].[b]");
    EXPECT_TRUE(QualifiedName::ParseUnquoted(u"").IsEmpty());
    EXPECT_EQ(QualifiedName().GetLeafValue(), u"");
    // Reading or popping an empty name gives an empty text and does not fail.
    EXPECT_EQ(QualifiedName().PopRoot(), u"");
    // An unclosed bracket keeps the rest of the text instead of losing it.
    EXPECT_EQ(QualifiedName::ParseLocal(u"[abc").GetLeafValue(), u"abc");

    std::unordered_map<FieldName, int> byName;
    byName[FieldName::ParseUnquoted(u"Sales")] = 1;
    // The key was built from unquoted text and is looked up by a parsed name, so both must hash
    // and compare alike.
    EXPECT_EQ(byName.count(FieldName(QualifiedName::ParseLocal(u"[Sales]"))), 1u);
}

TEST(PlatformCollation, FixedCollationsAndOptions)
{
    EXPECT_TRUE(GetBinaryCollation().IsBinary());
    EXPECT_TRUE(GetBinaryCollation().IsCaseSensitive());
    EXPECT_TRUE(GetUnknownCollation().IsUnknown());
    EXPECT_EQ(Collation(), GetUnknownCollation());
    EXPECT_EQ(GetBinaryCollation().GetName(), TString(Collation::s_binary));

    const Collation russian(u"LEN_RUS", Collation::CaseSensitive, Collation::AccentInsensitive, Collation::SortDefault,
        Collation::PunctDefault, 2);
    EXPECT_EQ(russian.GetCharsetID(), 2);
    EXPECT_TRUE(russian.IsCaseSensitive());
    EXPECT_EQ(russian.GetDescription(), u"LEN_RUS (case sensitive, accent insensitive)");
    // Equivalence ignores the letter case of the name and the charset 2 given above.
    EXPECT_TRUE(russian.Equivalent(Collation(u"len_rus", Collation::CaseSensitive, Collation::AccentInsensitive)));
    EXPECT_FALSE(russian.Equivalent(Collation(u"LEN_RUS")));
    // Name and both sensitivities match here, so strict equality must also look at the remaining
    // arguments, such as the charset.
    EXPECT_FALSE(russian == Collation(u"LEN_RUS", Collation::CaseSensitive, Collation::AccentInsensitive));
}

} // namespace
