#pragma once

#include "platform/cordata/BaseDialect.h"
#include "platform/cordata/FunctionRow.h"

// The MDX of the platform's analysis-services cube servers, which the cube connectors' dialects
// build on: names in brackets, member properties by their server names.
class AnalysisServicesDialect : public MDXDialect
{
public:
    class MSASDataValueFormatter;

    DataValueFormatter *MakeDataValueFormatter() const override;
    // "[<name>]", a "]" inside doubled; a NUL is refused (DataSourceException, type 14).
    TString QuoteIdentifier(const TString &name) const override;
    using MDXDialect::FormatDescendants;
    // As the MDX base, but SELF, Descendants' default, is left out.
    TString FormatDescendants(const TString &member, const TString &level, DescendantsEnum flag) const override;

    // "SELECT <columns> ON COLUMNS[, <rows> ON ROWS] FROM <cube>[ WHERE <slicer>]": the parts are
    // MDX written through this dialect; empty rows and slicer are left out.
    virtual TString FormatSelect(
        const TString &columns, const TString &rows, const TString &cube, const TString &slicer) const;
    // The server's name of a member property; a property it has none of is a logic exception.
    virtual TString FormatProperty(MDXMemberProperty property) const;
    // The level by its own name, quoted.
    virtual TString FormatLevelName(const Level &level) const;

protected:
    AnalysisServicesDialect(TString connectionClass, VersionNumber version);
};

class AnalysisServicesDialect::MSASDataValueFormatter : public MDXDialect::MDXDataValueFormatter
{
public:
    using MDXDialect::MDXDataValueFormatter::MDXDataValueFormatter;
    ~MSASDataValueFormatter() override = default;
};

// Analysis Services 8: the class and version the cube connectors start from, with the date
// functions the server evaluates.
class AnalysisServices8Dialect : public AnalysisServicesDialect
{
protected:
    AnalysisServices8Dialect();
};

// The date functions of AnalysisServices8Dialect, every flag true.
const FunctionTable::Table &AnalysisServices8FunctionTable();
