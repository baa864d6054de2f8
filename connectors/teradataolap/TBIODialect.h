#pragma once

#include "platform/cordata/AnalysisServicesDialect.h"
#include "platform/cordata/FunctionRow.h"

// The MDX of Teradata OLAP cubes: the Analysis Services base with its own class and three string
// tests that keep the case of both texts.
class TBIODialect : public AnalysisServices8Dialect
{
public:
    class TBIODataValueFormatter;

    static const TBIODialect *Singleton();

    DataValueFormatter *MakeDataValueFormatter() const override;

private:
    TBIODialect();
};

// Writes every literal as the Analysis Services base does.
class TBIODialect::TBIODataValueFormatter : public AnalysisServicesDialect::MSASDataValueFormatter
{
public:
    using AnalysisServicesDialect::MSASDataValueFormatter::MSASDataValueFormatter;
    ~TBIODataValueFormatter() override = default;
};

// The three string tests, every flag true.
const FunctionTable::Table &TBIOFunctionTable();
