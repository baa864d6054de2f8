#pragma once

#include "platform/cordatamodel/DataSourceException.h"

namespace VizoRuze {

// A refresh the sync client's validators cannot carry out as asked (a text data source of several
// tables given one full file path). The embedded failure is what the refresh reports (type 5).
class ConnectionValidatorException : public DataSourceException
{
public:
    explicit ConnectionValidatorException(const TString &message);
    ~ConnectionValidatorException() override;

    const DataSourceException &GetEmbeddedException() const { return m_reported; }

private:
    DataSourceException m_reported;
};

} // namespace VizoRuze
