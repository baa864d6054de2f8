#pragma once

#include "platform/cordata/BaseDialect.h"

// A dialect that writes SQL exactly as the dialect it wraps: every formatting operation is
// forwarded. Its own function set and aggregations start as copies of the wrapped dialect's, so a
// derived class may narrow what it offers without touching the shared wrapped dialect, which must
// outlive the decorator.
class SQLDialectDecorator : public SQLDialect
{
public:
    explicit SQLDialectDecorator(const SQLDialect *wrapped);

    const SQLDialect *GetWrappedDialect() const { return m_wrapped; }
    TString QuoteIdentifier(const TString &name) const override { return m_wrapped->QuoteIdentifier(name); }
    TString FormatStringLiteral(const TString &text) const override { return m_wrapped->FormatStringLiteral(text); }

private:
    const SQLDialect *m_wrapped;
};

// The dialect of the platform's own data engine: what a connection stands on before it knows its
// server.
class DataEngineDialect : public SQLDialect
{
public:
    static const DataEngineDialect *Singleton();

private:
    DataEngineDialect();
};
