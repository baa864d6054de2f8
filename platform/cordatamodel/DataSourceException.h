#pragma once

#include "platform/corsys/CorvaneException.h"

// A connector or data-source failure. Its type number steers the caller's recovery (see
// DataSourceExceptionTypes.h for the numbers and their names).
class DataSourceException : public CorvaneException
{
public:
    explicit DataSourceException(const TString &message, int type = 4);

    CorvaneException *Clone() const override { return new DataSourceException(*this); }
    [[noreturn]] void Throw() const override { throw *this; }

    int GetType() const { return m_type; }
    void SetType(int type) { m_type = type; }
    // The platform's name of this exception's type.
    TString GetTypeName() const;

    const TString &GetQueryString() const { return m_queryString; }
    void SetQueryString(const TString &query) { m_queryString = query; }

private:
    int m_type;
    TString m_queryString;
};
