/*
 * Copies a table relation with its connection name, name and attributes kept, but with a qualified
 * name derived from the stored file path. The flag is not reset between visits, so one editor
 * serves a single table.
 */
#include "sync/refresh/SingleTableEditor.h"

#include "platform/cordata/TextConnectionHelpers.h"
#include "sync/core/Logger.h"
#include "sync/refresh/ConnectionValidatorException.h"

namespace Workgroup {

SingleTableEditor::~SingleTableEditor() = default;

void SingleTableEditor::VisitSQLTableRelation(const SQLTableRelation &relation)
{
    if (m_tableSeen) {
        const TString message(u"The data source uses multiple files (tables), but only one was expected because a "
                              u"full path was provided.");
        VizoRuze::Logger::LogError(message);
        throw VizoRuze::ConnectionValidatorException(message);
    }
    SetResult(RefCntPtr<SQLRelation>(new SQLTableRelation(relation.GetConnectionName(), relation.GetName(),
        QualifiedName({TextConnectionHelpers::TableFromFile(m_fileName)}), relation.GetAttributes(),
        relation.GetColumnAttributes())));
    // Set last, so a visit that throws above does not count as a table.
    m_tableSeen = true;
}

} // namespace Workgroup
