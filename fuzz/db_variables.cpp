#include "fuzz/FuzzTarget.h"

#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DatabaseVariables.h"

// A variables collection (prompt answers inside a query document) is read or refused with the
// builder's own error (type 4), and what is read writes and reads back to the same text.
COR_FUZZ_TARGET(db_variables)
{
    DBVariablesRef variables;
    try {
        variables = DBVariablesDataModelBuilder::FromXMLString(CorFuzz::Utf8Text(data, size));
    } catch (const DataSourceException &error) {
        CorFuzz::Check(error.GetType() == 4, "refused variables are of another type");
        return;
    }
    TString written;
    try {
        written = DBVariablesDataModelBuilder::ToXMLString(*variables, true);
    } catch (const CorvaneException &error) {
        CorFuzz::Fail("variables that were read cannot be written: " + error.GetConcatenatedMessages().toUtf8());
    }
    try {
        const DBVariablesRef reread = DBVariablesDataModelBuilder::FromXMLString(written);
        CorFuzz::Check(DBVariablesDataModelBuilder::ToXMLString(*reread, true) == written,
            "the variables read back write another text");
    } catch (const DataSourceException &error) {
        CorFuzz::Fail("the written variables do not read back: " + error.GetConcatenatedMessages().toUtf8());
    }
}
