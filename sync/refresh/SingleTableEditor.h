#pragma once

#include "platform/cordata/RelationCloner.h"
#include "platform/corsys/TString.h"

namespace Workgroup {

// Rewrites a text-scan relation to read the one file a full path names: its table becomes the
// table of that file. A relation of more than one table cannot take one path and is refused.
class SingleTableEditor : public RelationCloner
{
public:
    explicit SingleTableEditor(const TString &fileName) : m_fileName(fileName) { }
    ~SingleTableEditor() override;

    // Raises VizoRuze::ConnectionValidatorException at the second table.
    void VisitSQLTableRelation(const SQLTableRelation &relation) override;

private:
    bool m_tableSeen = false;
    TString m_fileName;
};

} // namespace Workgroup
