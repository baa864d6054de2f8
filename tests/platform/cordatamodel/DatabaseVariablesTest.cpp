/*
 * Checks the records that describe a database's variables: their fields, their XML text, their
 * GUIDs and the merge of freshly read variables with those a user has already answered.
 * FullVariable gives a variable with most fields set, and the tests then change what they are
 * about. The text tests write a collection, read it back and compare both the text and the fields,
 * or feed the reader hand-written XML. The merge test builds a kept list and a fresh collection
 * that overlap by GUID, and then looks at order, sharing and answers.
 */
#include "platform/cordatamodel/DatabaseVariables.h"
#include "platform/cordatamodel/DataSourceException.h"

#include <gtest/gtest.h>

namespace {

DataValue VariableText(const char16_t *text)
{
    return DataValue(GetBinaryCollation(), TString(text));
}

// A variable with every field the readers of views and cubes fill.
DBVariableRef FullVariable(const char16_t *guid, DataType type)
{
    DBVariableRef variable = CreateDatabaseVariable();
    variable->SetVariableGUID(TString(guid));
    variable->SetVariableName(QualifiedName::ParseUnquoted(TString(u"Region")));
    variable->SetDataType(type);
    // Several values are allowed by default here, which the merge test needs for its two answers.
    // A test of the single-value rule has to switch this off first.
    variable->SetMultipleValues(true);
    // Quotes and angle brackets have a meaning in XML, so this text comes back whole only if the
    // writer escapes it.
    variable->SetDescription(TString(u"Sales \"region\" <all>"));
    variable->SetSchema(TString(u"_SYS_BIC"));
    variable->SetCollation(GetBinaryCollation());
    // Neither number is -1, which is what an absent precision or scale reads as. A lost field
    // therefore shows up, and the -2 also proves that the sign is kept.
    variable->SetPrecision(10);
    variable->SetScale(-2);
    variable->SetIsMandatory(true);
    variable->SetOps({TString(u"="), TString(u">="), TString(u"between")});
    variable->SetSingleValuesSupported(true);
    variable->SetRangeValuesSupported(true);
    variable->SetAttribute(TString(u"placeholder-name"), VariableText(u"$$region$$"));
    return variable;
}

// The tests that compare texts write both sides through this one call with the same flag, so a
// difference comes from the data.
TString Written(const Database_VariablesCollection_DataModel &variables)
{
    return DBVariablesDataModelBuilder::ToXMLString(variables, true);
}

TEST(DatabaseVariables, EveryFieldRoundTripsThroughTheText)
{
    DBVariableRef region = FullVariable(u"{A1}", DT_STRING);
    region->SetDefaultValue({VariableText(u"North"), TString(u"North (default)")});
    // The new value is built from the variable's default, so the default has to be set before. Its
    // alias, "North (default)", is expected again on the current value after reading.
    region->AddCurrentValue(DBVariablesDataModelBuilder::NewDefaultValueDataModel(*region));
    // The second value begins with a percent sign, which must come back as plain text.
    region->SetSelectionItems({{VariableText(u"North"), TString(u"N")}, {VariableText(u"%South"), TString(u"S")}});
    DBVariableRef day = FullVariable(u"{B2}", DT_DATE);
    // A default that did not convert stays what it is: a special value of the variable's type.
    day->SetDefaultValue({DataValue::MakeSpecial(DataValueTypes::SPECIAL_ERROR, DT_DATE), TString(u"31.02.")});
    DBVariablesRef variables = new Database_VariablesCollection_DataModel();
    variables->AddVariable(region);
    variables->AddVariable(day);

    const TString text = Written(*variables);
    const DBVariablesRef reread = DBVariablesDataModelBuilder::FromXMLString(text);
    // Equal texts show that reading loses nothing that was written. They can't show a field the
    // writer left out, since it would be missing from both, so the getters below are checked
    // against the original values as well.
    EXPECT_EQ(Written(*reread), text);
    const Database_Variable_DataModel &first = *reread->GetVariable(0);
    EXPECT_EQ(first.GetDescription(), TString(u"Sales \"region\" <all>"));
    EXPECT_EQ(first.GetSchema(), TString(u"_SYS_BIC"));
    EXPECT_TRUE(first.GetCollation().IsBinary());
    EXPECT_EQ(first.GetPrecision(), 10);
    EXPECT_EQ(first.GetScale(), -2);
    EXPECT_TRUE(first.GetIsMandatory());
    EXPECT_EQ(first.GetOps(), (std::vector<TString>{TString(u"="), TString(u">="), TString(u"between")}));
    EXPECT_TRUE(first.GetSingleValuesSupported());
    EXPECT_TRUE(first.GetRangeValuesSupported());
    EXPECT_EQ(*first.GetDefaultValue().value.GetStringIfText(), TString(u"North"));
    EXPECT_EQ(first.GetDefaultValue().alias, TString(u"North (default)"));
    // The next line takes the first value, so the test must stop here if there is none.
    ASSERT_EQ(first.GetCurrentValues().size(), 1u);
    EXPECT_EQ(first.GetCurrentValues()[0]->GetAlias(), TString(u"North (default)"));
    ASSERT_EQ(first.GetSelectionItemCount(), 2u);
    EXPECT_EQ(*first.GetSelectionValues()[1]->GetValue().GetStringIfText(), TString(u"%South"));
    // The default that failed to convert must come back as an error of type DT_DATE, with the
    // source text "31.02." in its alias, and not as NULL or as a string.
    const AliasedDataValue &failed = reread->GetVariable(1)->GetDefaultValue();
    EXPECT_TRUE(failed.value.IsSpecial(DataValueTypes::SPECIAL_ERROR));
    EXPECT_EQ(failed.value.GetDataType(), DT_DATE);
    EXPECT_EQ(failed.alias, TString(u"31.02."));
}

TEST(DatabaseVariables, TextWithoutTheLaterFieldsReadsTheirDefaults)
{
    // The element has only its basic attributes, with no precision, scale, collation, operators or
    // default, so the values checked below are the ones the reader fills in itself.
    const DBVariablesRef variables = DBVariablesDataModelBuilder::FromXMLString(
        TString(u"<variables><variable guid='{A1}' name='[Region]' connection='' data-type='2'"
                u" multiple-values='false' prompt='false' responded='false'/></variables>"));
    const Database_Variable_DataModel &variable = *variables->GetVariable(0);
    EXPECT_TRUE(variable.GetDescription().empty());
    EXPECT_TRUE(variable.GetCollation().IsUnknown());
    // An absent precision or scale reads as -1 and not as 0, so a real 0 can be told from an unset
    // one.
    EXPECT_EQ(variable.GetPrecision(), -1);
    EXPECT_EQ(variable.GetScale(), -1);
    EXPECT_FALSE(variable.GetIsMandatory());
    EXPECT_TRUE(variable.GetOps().empty());
    EXPECT_TRUE(variable.GetDefaultValue().value.IsNull());
    // An unset default is not written, so the text stays as short as before.
    EXPECT_EQ(Written(*variables).find(u"default-value"), TString::npos);
}

TEST(DatabaseVariables, BadLaterFieldsAreRefusedWithATypedError)
{
    // The start tag is left open on purpose. A case either adds one more attribute and closes the
    // tag, or begins with ">" and adds child elements.
    const char16_t *const variableHead = u"<variables><variable guid='{A1}' name='[R]' connection='' data-type='0'"
                                         u" multiple-values='false' prompt='false' responded='false'";
    const struct
    {
        const char *name;
        // Completes the document begun above. Apart from the one fault the XML is well formed, so
        // the refusal comes from that field and not from broken markup.
        const char16_t *rest;
    } cases[] = {
        {"precision beyond 8 bits", u" precision='128'/></variables>"},
        {"scale not a number", u" scale='two'/></variables>"},
        {"mandatory neither true nor false", u" mandatory='maybe'/></variables>"},
        {"two default values",
            u"><default-value type='0' value='1' alias='a'/><default-value type='0' value='2' alias='b'/>"
            u"</variable></variables>"},
        {"default of no data type", u"><default-value type='99' value='1' alias='a'/></variable></variables>"},
        {"default that is not of its type", u"><default-value type='0' value='x' alias='a'/></variable></variables>"},
        {"operator without a value", u"><operator/></variable></variables>"},
    };
    // The precision 128 is one more than 127, the largest signed 8-bit number, so it must be
    // refused and not wrap round to -128.
    for (const auto &c : cases) {
        try {
            DBVariablesDataModelBuilder::FromXMLString(TString(variableHead) + c.rest);
            // Reports the case that was read and lets the loop go on, so one run shows every case
            // that fails.
            ADD_FAILURE() << c.name << ": read";
        } catch (const DataSourceException &error) {
            EXPECT_EQ(error.GetType(), 4) << c.name;
        }
    }
}

TEST(DatabaseVariables, GuidsKeepEveryPartWhole)
{
    using DBVariablesDataModelBuilder::GenerateVariableGUID;
    const TString guid =
        GenerateVariableGUID(TString(u"S"), TString(u"pkg"), TString(u"view"), TString(u"VAR"), TString(u"rel"));
    // The same five parts must give the same GUID again, because the merge finds a variable's
    // earlier record by its GUID.
    EXPECT_EQ(
        GenerateVariableGUID(TString(u"S"), TString(u"pkg"), TString(u"view"), TString(u"VAR"), TString(u"rel")), guid);
    // Most of these move a boundary between parts. Joined with dots and with empty parts dropped,
    // ("S.pkg", "view", "VAR", "rel", "") and the original would both be "S.pkg.view.VAR.rel". The
    // value "pkg].[view" does the same for names in brackets. The first and last leave out one
    // part, which must count too.
    const std::vector<TString> others = {
        GenerateVariableGUID(TString(u"S"), TString(u"pkg"), TString(u"view"), TString(u"VAR"), TString()),
        GenerateVariableGUID(TString(u"S"), TString(u"pkg/view"), TString(), TString(u"VAR"), TString(u"rel")),
        GenerateVariableGUID(TString(u"S"), TString(u"pkg].[view"), TString(), TString(u"VAR"), TString(u"rel")),
        GenerateVariableGUID(TString(u"S.pkg"), TString(u"view"), TString(u"VAR"), TString(u"rel"), TString()),
        GenerateVariableGUID(TString(), TString(u"pkg"), TString(u"view"), TString(u"VAR"), TString(u"rel")),
    };
    // Each GUID is compared with the original and with those after it in the list, so a clash
    // between two of the variants is found as well.
    for (size_t index = 0; index < others.size(); ++index) {
        EXPECT_NE(others[index], guid) << index;
        for (size_t later = index + 1; later < others.size(); ++later)
            EXPECT_NE(others[index], others[later]) << index << " and " << later;
    }
}

TEST(DatabaseVariables, AddedValuesAreCheckedAsSetOnesAre)
{
    DBVariableRef single = FullVariable(u"{A1}", DT_INTEGER);
    // Has to come before the values are added, since FullVariable allows several.
    single->SetMultipleValues(false);
    single->SetDefaultValue({DataValue(7), TString(u"seven")});
    single->AddCurrentValue(DBVariablesDataModelBuilder::NewDefaultValueDataModel(*single));
    // The value 8 has the right type, so it can be refused only because the variable already holds
    // its one value, 7. The size check after it shows that 7 stayed alone.
    EXPECT_THROW(single->AddCurrentValue(new DBVariableValueDataModel(DataValue(8), TString())), DataSourceException);
    EXPECT_EQ(single->GetCurrentValues().size(), 1u);
    // Here the type is the reason: text is not accepted for an integer variable.
    EXPECT_THROW(single->AddSelectionItem({VariableText(u"x"), TString()}), DataSourceException);
    single->AddSelectionItem({DataValue(1), TString(u"one")});
    // An error value is accepted because it carries the variable's type, although it holds no
    // integer. With "one" this makes two items; the refused text was not added.
    single->AddSelectionItem({DataValue::MakeSpecial(DataValueTypes::SPECIAL_ERROR, DT_INTEGER), TString(u"bad")});
    EXPECT_EQ(single->GetSelectionItemCount(), 2u);
    // The whole list must be checked before the old one is replaced, or a refusal would leave the
    // variable with its items lost or half changed.
    EXPECT_THROW(single->SetSelectionItems({{VariableText(u"x"), TString()}}), DataSourceException);
    EXPECT_EQ(single->GetSelectionItemCount(), 2u) << "a refused list replaced the items";
}

// Makes a variable as it stands after a user has replied to the prompt. The values given become
// its current values, in order, and they have to suit the type.
DBVariableRef Answered(const char16_t *guid, DataType type, std::vector<DataValue> values)
{
    DBVariableRef variable = FullVariable(guid, type);
    variable->SetPrompt(true);
    variable->SetPromptResponded(true);
    DBVariableValues current;
    for (DataValue &value : values)
        current.push_back(new DBVariableValueDataModel(std::move(value), TString(u"answer")));
    variable->SetCurrentValues(std::move(current));
    return variable;
}

// Reduces a collection to its GUIDs in order, so that one comparison checks both which variables
// are present and where.
std::vector<TString> Guids(const Database_VariablesCollection_DataModel &variables)
{
    std::vector<TString> guids;
    for (const DBVariableRef &variable : variables.GetVariables())
        guids.push_back(variable->GetVariableGUID());
    return guids;
}

TEST(DatabaseVariables, MergeKeepsOrderAndAnswersAndAddsTheNewOnes)
{
    // The kept variables cover three situations: {K} is missing from the fresh collection, {A} is
    // in both with the same type, and {T} is in both but has changed from string to integer.
    const DBVariableRef keptOnly = Answered(u"{K}", DT_STRING, {VariableText(u"k")});
    const DBVariableRef keptAnswered = Answered(u"{A}", DT_STRING, {VariableText(u"mine"), VariableText(u"yours")});
    const DBVariableRef keptRetyped = Answered(u"{T}", DT_STRING, {VariableText(u"1")});
    DBVariablesRef fresh = new Database_VariablesCollection_DataModel();
    DBVariableRef freshAnswered = FullVariable(u"{A}", DT_STRING);
    freshAnswered->SetDescription(TString(u"new description"));
    freshAnswered->SetDefaultValue({VariableText(u"dflt"), TString(u"dflt")});
    freshAnswered->AddCurrentValue(DBVariablesDataModelBuilder::NewDefaultValueDataModel(*freshAnswered));
    DBVariableRef freshRetyped = FullVariable(u"{T}", DT_INTEGER);
    freshRetyped->SetDefaultValue({DataValue(5), TString(u"5")});
    freshRetyped->AddCurrentValue(DBVariablesDataModelBuilder::NewDefaultValueDataModel(*freshRetyped));
    const DBVariableRef freshNew = FullVariable(u"{N}", DT_STRING);
    // The fresh order is {N}, {T}, {A}, which differs from the kept order. A merge that followed
    // the fresh order would fail the check of the GUIDs.
    fresh->AddVariable(freshNew);
    fresh->AddVariable(freshRetyped);
    fresh->AddVariable(freshAnswered);

    // The variable {K} is passed twice and must appear once in the result.
    const DBVariablesRef merged =
        DBVariablesDataModelBuilder::MergeVariables(*fresh, {keptOnly, keptAnswered, keptRetyped, keptOnly});
    // Kept variables come first in their own order, {K}, {A}, {T}, and {N}, which only the fresh
    // collection has, goes to the end.
    EXPECT_EQ(
        Guids(*merged), (std::vector<TString>{TString(u"{K}"), TString(u"{A}"), TString(u"{T}"), TString(u"{N}")}));
    EXPECT_EQ(merged->GetVariable(0).get(), keptOnly.get()) << "an unchanged record is shared";
    // The pointers are compared, not the contents: a variable that is on one side only is taken
    // over without a copy.
    EXPECT_EQ(merged->GetVariable(3).get(), freshNew.get());
    const Database_Variable_DataModel &answered = *merged->GetVariable(1);
    EXPECT_EQ(answered.GetDescription(), TString(u"new description")) << "the fresh definition wins";
    // Two values are the user's "mine" and "yours". One would mean that the fresh default "dflt"
    // had replaced them.
    ASSERT_EQ(answered.GetCurrentValues().size(), 2u) << "the user's answer was lost";
    EXPECT_EQ(*answered.GetCurrentValues()[0]->GetValue().GetStringIfText(), TString(u"mine"));
    EXPECT_TRUE(answered.IsPromptResponded());
    const Database_Variable_DataModel &retyped = *merged->GetVariable(2);
    EXPECT_EQ(retyped.GetDataType(), DT_INTEGER);
    ASSERT_EQ(retyped.GetCurrentValues().size(), 1u);
    // The old answer was the text "1", which does not fit an integer variable. The fresh record's
    // own value, 5, must stand in its place.
    EXPECT_EQ(retyped.GetCurrentValues()[0]->GetValue().GetInt(), 5) << "an answer of the old type stayed";
    // The fresh collection is what the reader hands its caller: the merge leaves it as read.
    EXPECT_EQ(freshAnswered->GetCurrentValues().size(), 1u);
    // The merged {A} counts as responded, so the merge must have put the answers on a copy.
    // Writing them into the fresh record would show here and in the check above.
    EXPECT_FALSE(freshAnswered->IsPromptResponded());

    // With nothing kept, the result follows the order of the fresh collection.
    EXPECT_EQ(Guids(*DBVariablesDataModelBuilder::MergeVariables(*fresh, {})),
        (std::vector<TString>{TString(u"{N}"), TString(u"{T}"), TString(u"{A}")}));
}

} // namespace
