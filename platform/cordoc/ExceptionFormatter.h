#pragma once

#include "platform/corsys/TString.h"

#include <exception>

class CorvaneException;
class DataSourceException;
class XMLFormatter;

// Writes a failure as the exception document a data server answers with, and that a remote
// client's channel reads back into an exception of the same type:
//
//   <exception type="General" name="context" operation="operation">
//     <details><detail>message</detail>...</details>   the stacked messages, in order
//     <query>...</query>                               the failed query, when there is one: a query
//                                                      of more than 4 KiB (UTF-8) as its first 4 KiB,
//                                                      with bytes="its whole length"
//     <datasource name="connection" caption="..." .../>  a data-source failure's connection
//     <connections>                                    a federated failure's failed connections
//       <connection ...attributes...><exception .../></connection>
//     </connections>
//   </exception>
//
// Connection attributes go through Protocol::GetConnectionPropertiesWithoutPassword, so no
// secret reaches the document. Text that XML cannot carry becomes U+FFFD and attributes whose
// names XML cannot carry are left out: the answer to a failure must never fail itself.
class ExceptionFormatter
{
public:
    explicit ExceptionFormatter(XMLFormatter &formatter) : m_formatter(formatter) { }

    // The exception being handled; outside a handler, an exception element holding only the two
    // texts (the answer to a request that arrives after the server shut down).
    void FormatException(const TString &operation, const TString &context);
    // The same for a given exception (null: none).
    void FormatException(const std::exception_ptr &failure, const TString &operation, const TString &context);

private:
    void WriteElement(const CorvaneException &failure, const TString &operation, const TString &context);
    void WriteDataSource(const DataSourceException &failure);

    XMLFormatter &m_formatter;
};
