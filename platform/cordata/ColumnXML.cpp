/*
 * Turns a column element into a Column and a Column back into an element. Read settles the name,
 * the data type and the kind of field first, because the constructor needs all three, then fills
 * in the optional facts through setters. Problems it finds go through Refuse, which throws with
 * the field's name in the message. Write leaves out facts that are unset or false, and Read takes
 * their absence the same way. Both directions share one table of calculation classes, so the texts
 * cannot drift apart.
 */
#include "platform/cordata/ColumnXML.h"

#include "platform/corcore/DOM.h"
#include "platform/corcore/DataValueFormatter.h"
#include "platform/corcore/DataValueParser.h"
#include "platform/corcore/XMLDomFormatter.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/Parameter.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corsys/TFormatString.h"

namespace {

constexpr const char16_t *kAttrDataType = u"datatype";
constexpr const char16_t *kAttrServerCaption = u"server-caption";
constexpr const char16_t *kAttrHidden = u"hidden";
constexpr const char16_t *kAttrCollation = u"collation";
constexpr const char16_t *kAttrParamDomainType = u"param-domain-type";
constexpr const char16_t *kAttrValue = u"value";
constexpr const char16_t *kAttrTableCalc = u"table-calc";
constexpr const char16_t *kParamDomainAny = u"any";

// The calculation classes by the field class they give.
struct CalculationClass
{
    ColumnClass columnClass;
    const char16_t *text;
};
// Database columns and parameters are left out on purpose: Write takes a class without an entry
// here as one that has no calculation child.
constexpr CalculationClass kCalculationClasses[] = {
    {kColumnClassCalculation, u"calculation"},
    {kColumnClassGroup, u"categorical-bin"},
    {kColumnClassBin, u"bin"},
};

// Being noreturn lets ReadDataType and ReadCalculationClass end in a call to this without a return
// value after it.
[[noreturn]] void Refuse(const TString &field, const TString &reason)
{
    throw DataSourceException(
        TFormatString(u"The field %1 cannot be read: %2").arg(field).arg(reason), DataSourceExceptionTypes::kGeneral);
}

DataType ReadDataType(const TString &field, const TString &text)
{
    // The table is keyed by type, as Write needs it, so reading searches it by name. DT_UNKNOWN is
    // skipped, which means its own text is refused like any unknown one.
    for (const auto &[type, name] : DataValueFormatter::sDataTypeEncodings) {
        if (name == text && type != DT_UNKNOWN)
            return static_cast<DataType>(type);
    }
    Refuse(field, TFormatString(u"the data type \"%1\" is not known.").arg(text));
}

bool ReadFlag(const DOMElement &element, const TString &field, const char16_t *name)
{
    // An absent flag is false, but one that is present and does not parse is refused rather than
    // taken as false.
    TString text;
    if (!element.TryGetAttribute(TString(name), text))
        return false;
    bool value = false;
    if (!XMLFormatter::ParseBooleanAttribute(text, value))
        Refuse(field, TFormatString(u"\"%1\" is neither true nor false.").arg(TString(name)));
    return value;
}

ColumnClass ReadCalculationClass(const TString &field, const TString &text)
{
    for (const CalculationClass &entry : kCalculationClasses) {
        if (text == entry.text)
            return entry.columnClass;
    }
    Refuse(field, TFormatString(u"the calculation class \"%1\" is not known.").arg(text));
}

} // namespace

RefCntPtr<Column> ColumnXML::Read(const DOMElement &element, const TString &ownerName)
{
    const TString nameText = element.GetAttribute(TString(XMLTokens::attrName));
    const FieldName name = FieldName::ParseLocal(nameText);
    if (name.IsEmpty())
        Refuse(nameText, TString(u"it has no name."));
    // A name that is not empty as a whole can still have an empty part, so each component is
    // checked too.
    for (const TString &component : name.GetComponents()) {
        if (component.isEmpty())
            Refuse(nameText, TString(u"a part of its name is empty."));
    }
    const DataType type = ReadDataType(nameText, element.GetAttribute(TString(kAttrDataType)));
    const DOMElement *calculation = element.GetChild(TString(tagCalculation));
    const bool isParameter = element.HasAttribute(TString(kAttrParamDomainType));
    // Must come before the column is made: the choice below tests isParameter first, so the
    // calculation's class would be dropped while its formula was still stored.
    if (isParameter && calculation)
        Refuse(nameText, TString(u"a parameter has no calculation."));

    RefCntPtr<Column> column;
    // Only a parameter with an owner becomes a Parameter; without one it is a plain Column of the
    // parameter class. For other fields the calculation child decides: class 'bin' gives
    // kColumnClassBin, and no child gives kColumnClassDatabase.
    if (isParameter && !ownerName.isEmpty())
        column = new Parameter(ownerName, name, type);
    else if (isParameter)
        column = new Column(name, type, kColumnClassParameter);
    else if (calculation)
        column = new Column(
            name, type, ReadCalculationClass(nameText, calculation->GetAttribute(TString(XMLTokens::attrClass))));
    else
        column = new Column(name, type, kColumnClassDatabase);

    // One buffer serves all the lookups. Each setter runs only when its attribute is found, so a
    // missing caption or collation stays unset instead of becoming empty.
    TString text;
    if (element.TryGetAttribute(TString(XMLTokens::attrRole), text))
        column->SetRole(text);
    if (element.TryGetAttribute(TString(XMLTokens::attrCaption), text))
        column->SetUserCaption(text);
    if (element.TryGetAttribute(TString(kAttrServerCaption), text))
        column->SetServerCaption(text);
    if (element.TryGetAttribute(TString(kAttrCollation), text))
        column->SetCollation(Collation(text));
    column->SetHidden(ReadFlag(element, nameText, kAttrHidden));
    if (calculation) {
        const TString formula = calculation->GetAttribute(TString(XMLTokens::attrFormula));
        // Column::HasExprInfo takes an empty formula to mean no calculation, so a computed field
        // without one would pass for a plain column.
        if (formula.isEmpty())
            Refuse(nameText, TString(u"its calculation has no formula."));
        column->SetFormula(formula);
        column->SetTableCalc(ReadFlag(*calculation, nameText, kAttrTableCalc));
    }
    // The text is parsed as the data type read above. A value attribute on a field that is not a
    // parameter is ignored.
    if (isParameter && element.TryGetAttribute(TString(kAttrValue), text)) {
        try {
            // A parse failure is rethrown through Refuse, so the caller gets the same exception
            // type as for other unreadable parts, with the field named.
            column->SetValue(DataValueParser::ParseGeneric(type, GetUnknownCollation(), -1, -1, text, true));
        } catch (const CorvaneException &) {
            Refuse(nameText, TString(u"its value is not of its data type."));
        }
    }
    return column;
}

void ColumnXML::Write(XMLDomFormatter &output, const Column &column)
{
    XMLDomFormatter::AttributeList attributes{
        {TString(XMLTokens::attrName), column.GetName().GetFullValue()},
        {TString(kAttrDataType), DataValueFormatter::sDataTypeEncodings.at(column.GetDataType())},
    };
    if (!column.GetRole().isEmpty())
        attributes.emplace_back(TString(XMLTokens::attrRole), column.GetRole());
    if (column.HasUserCaption())
        attributes.emplace_back(TString(XMLTokens::attrCaption), column.GetUserCaption());
    if (column.HasServerCaption())
        attributes.emplace_back(TString(kAttrServerCaption), column.GetServerCaption());
    // Written only when true, since ReadFlag gives false for a missing attribute.
    if (column.IsHidden())
        attributes.emplace_back(TString(kAttrHidden), XMLFormatter::FormatBooleanAttribute(true));
    if (column.HasCollation())
        attributes.emplace_back(TString(kAttrCollation), column.GetCollation(false).GetName());
    if (column.IsParameter()) {
        attributes.emplace_back(TString(kAttrParamDomainType), TString(kParamDomainAny));
        // A NULL value is left out, and Read then sets no value.
        if (!column.GetValue().IsNull())
            attributes.emplace_back(TString(kAttrValue), DataValueFormatter::Format(column.GetValue()));
    }
    // Stays null for classes 1 (database) and 4 (parameter), which are written as a single tag.
    // Class 3 (group) finds 'categorical-bin' and goes on to write the child.
    const CalculationClass *calculation = nullptr;
    for (const CalculationClass &entry : kCalculationClasses) {
        if (entry.columnClass == column.GetColumnClass())
            calculation = &entry;
    }
    if (!calculation) {
        output.OutputTag(TString(XMLTokens::tagColumn), attributes);
        return;
    }
    // The element stays open so that the calculation lands inside it; CloseElement below must pair
    // with this call.
    output.OpenElement(TString(XMLTokens::tagColumn), attributes);
    XMLDomFormatter::AttributeList calculationAttributes{
        {TString(XMLTokens::attrClass), TString(calculation->text)},
        {TString(XMLTokens::attrFormula), column.GetFormula()},
    };
    if (column.IsTableCalc())
        calculationAttributes.emplace_back(TString(kAttrTableCalc), XMLFormatter::FormatBooleanAttribute(true));
    output.OutputTag(TString(tagCalculation), calculationAttributes);
    output.CloseElement();
}
