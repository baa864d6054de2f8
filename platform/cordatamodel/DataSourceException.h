#pragma once

#include "platform/cordatamodel/ConnectionFullName.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/corsys/CorvaneException.h"

#include <map>

// A connector or data-source failure. Its type number steers the caller's recovery (the numbers and
// their names are in DataSourceExceptionTypes.cpp). Besides the stacked messages it carries the
// query that failed, the connection it failed on and named attributes that tell the caller more
// (for example the connection class).
class DataSourceException : public CorvaneException
{
public:
    explicit DataSourceException(const TString &message, int type = DataSourceExceptionTypes::kGeneral);

    CorvaneException *Clone() const override { return new DataSourceException(*this); }
    [[noreturn]] void Throw() const override { throw *this; }

    int GetType() const { return m_type; }
    void SetType(int type) { m_type = type; }
    // The platform's name of this exception's type.
    TString GetTypeName() const;
    // The type number of a name as GetTypeName writes it (any case), or of a decimal number; an
    // empty or unknown name is the ordinary failure, 4.
    static int DecodeTypeName(const TString &name);

    const TString &GetQueryString() const { return m_queryString; }
    void SetQueryString(const TString &query) { m_queryString = query; }
    const TString &GetConnectionName() const { return m_connectionName; }
    void SetConnectionName(const TString &name) { m_connectionName = name; }
    // The full name of the connection; its connection part also becomes the connection name.
    const ConnectionFullName &GetConnectionFullName() const { return m_connectionFullName; }
    void SetConnectionFullName(const ConnectionFullName &name)
    {
        m_connectionFullName = name;
        m_connectionName = name.GetConnectionName();
    }
    const TString &GetDataSourceCaption() const { return m_dataSourceCaption; }
    void SetDataSourceCaption(const TString &caption) { m_dataSourceCaption = caption; }

    // An empty text when the attribute is not set.
    TString GetAttribute(const TString &name) const;
    bool HasAttribute(const TString &name) const { return m_attributes.count(name) > 0; }
    void SetAttribute(const TString &name, const TString &value) { m_attributes[name] = value; }
    const std::map<TString, TString> &GetAttributes() const { return m_attributes; }

private:
    int m_type;
    TString m_queryString;
    TString m_connectionName;
    TString m_dataSourceCaption;
    ConnectionFullName m_connectionFullName;
    std::map<TString, TString> m_attributes;
};
