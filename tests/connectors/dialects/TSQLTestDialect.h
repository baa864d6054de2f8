#pragma once

// The T-SQL base made concrete for its tests: the base writes no literals of its own, so the test
// dialect takes the platform's formatter, which quotes texts through the dialect's QuoteStringLiteral.
#include "connectors/dialects/DialectInstance.h"
#include "connectors/tsql/TSQLDialect.h"

class TestTSQLDialect : public TSQLDialect
{
public:
    TestTSQLDialect() : TSQLDialect(TString(u"tsql-test"), VersionNumber()) { }

    static const TestTSQLDialect *Singleton()
    {
        static void *slot = nullptr;
        return DialectInstance::InitSingleton<TestTSQLDialect>(&slot);
    }

    DataValueFormatter *MakeDataValueFormatter() const override { return new DataValueFormatter(*this); }
};

inline const TSQLDialect &TSql()
{
    return *TestTSQLDialect::Singleton();
}
