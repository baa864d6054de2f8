/*
 * Writes the MDX of analysis-services cube servers: bracketed names, SELECT statements, member
 * properties and level names. The date functions are a constant table, which the version 8
 * constructor hands to the base's AddFunctionTable, so they are registered before the dialect can
 * be shared.
 */
#include "platform/cordata/AnalysisServicesDialect.h"

#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/corsys/CorvaneException.h"

namespace AnalysisServicesRows {

using namespace FunctionTable;
using namespace FunctionTable::Letters;

// YEAR, MONTH and DAY have one row for each argument type, because TryResolveFunction matches
// argument types exactly.
constexpr Row kAnalysisServices8Rows[] = {
    Function0(u"NOW", FC_DATE, t, u"Now()"),
    Function0(u"TODAY", FC_DATE, d, u"Date()"),
    Function1(u"YEAR", FC_DATE, t, i, u"Year(%1)"),
    Function1(u"YEAR", FC_DATE, d, i, u"Year(%1)"),
    Function1(u"MONTH", FC_DATE, t, i, u"Month(%1)"),
    Function1(u"MONTH", FC_DATE, d, i, u"Month(%1)"),
    Function1(u"DAY", FC_DATE, t, i, u"Day(%1)"),
    Function1(u"DAY", FC_DATE, d, i, u"Day(%1)"),
};

constexpr Table kAnalysisServices8Table = MakeTable("AnalysisServices8", kAnalysisServices8Rows);

} // namespace AnalysisServicesRows

const FunctionTable::Table &AnalysisServices8FunctionTable()
{
    return AnalysisServicesRows::kAnalysisServices8Table;
}

AnalysisServicesDialect::AnalysisServicesDialect(TString connectionClass, VersionNumber version)
    : MDXDialect(std::move(connectionClass), std::move(version))
{ }

BaseDialect::DataValueFormatter *AnalysisServicesDialect::MakeDataValueFormatter() const
{
    // The caller owns the formatter, which keeps a reference to this dialect and so must not
    // outlive it.
    return new MSASDataValueFormatter(*this);
}

TString AnalysisServicesDialect::QuoteIdentifier(const TString &name) const
{
    RefuseNul(name, u"name");
    // Only a closing bracket could end the name early, so an opening one is left alone: "a]b"
    // becomes "[a]]b]".
    return u"[" + TString(name).replace(u"]", u"]]") + u"]";
}

TString AnalysisServicesDialect::FormatDescendants(
    const TString &member, const TString &level, DescendantsEnum flag) const
{
    if (flag == DESCENDANTS_SELF)
        return u"Descendants(" + member + u", " + level + u")";
    return MDXDialect::FormatDescendants(member, level, flag);
}

TString AnalysisServicesDialect::FormatSelect(
    const TString &columns, const TString &rows, const TString &cube, const TString &slicer) const
{
    TString text = TString(u"SELECT ") + columns + u" ON COLUMNS";
    // Without rows the comma goes too: columns "c" and cube "[Sales]" alone give "SELECT c ON
    // COLUMNS FROM [Sales]".
    if (!rows.empty())
        text += TString(u", ") + rows + u" ON ROWS";
    text += TString(u" FROM ") + cube;
    if (!slicer.empty())
        text += TString(u" WHERE ") + slicer;
    return text;
}

TString AnalysisServicesDialect::FormatProperty(MDXMemberProperty property) const
{
    switch (property) {
    case MDX_PROPERTY_NAME:
        return TString(u"MEMBER_NAME");
    case MDX_PROPERTY_UNIQUE_NAME:
        return TString(u"MEMBER_UNIQUE_NAME");
    case MDX_PROPERTY_CAPTION:
        return TString(u"MEMBER_CAPTION");
    }
    // A property outside the cases above leaves the switch and ends here, as there is no name to
    // return.
    ThrowLogicException(
        TString(__FILE__), __LINE__, TString(u"property == MDX_PROPERTY_NAME || property == MDX_PROPERTY_CAPTION"));
}

TString AnalysisServicesDialect::FormatLevelName(const Level &level) const
{
    return QuoteIdentifier(level.GetName());
}

AnalysisServices8Dialect::AnalysisServices8Dialect()
    : AnalysisServicesDialect(TString(AnalysisServicesConstants::valueClassAttr), VersionNumber(8, 0, 0))
{
    AddFunctionTable(AnalysisServices8FunctionTable(), true);
}
