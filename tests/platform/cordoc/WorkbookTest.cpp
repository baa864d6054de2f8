/*
 * Takes a workbook document through its editor: a data source is added and committed, then others
 * are loaded from files in a temporary folder. A connection class registered under a test name
 * stands behind the loaded file, so no real server is needed. The order matters, since the class
 * must be registered before the file that names it is loaded.
 */
#include "platform/cordata/DataConnectionFactory.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/DataSourceFactory.h"
#include "platform/cordata/Parameter.h"
#include "platform/cordata/SQLConnection.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordoc/LoadFromRepository.h"
#include "platform/cordoc/WorkbookController.h"
#include "platform/cordoc/WorkbookDoc.h"
#include "platform/cordoc/WorkbookEditor.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

RefCntPtr<DataConnection> MakeConnection(const AttributeMap &attributes)
{
    return new SQLConnection(attributes, nullptr, false);
}

TEST(Workbook, HostsTheParametersAndALoadedDataSourceOnceCommitted)
{
    // The name has to match the class attribute in plain.cds below, which is how the loader finds
    // MakeConnection.
    DataConnectionImpls::Register(TString(u"workbook-test"), &MakeConnection, nullptr, nullptr);
    auto document = WorkbookUtils::MakeWorkbookDoc(TString(u"temp"));
    EXPECT_EQ(document->GetName(), TString(u"temp"));
    WorkbookEditor editor(*document);
    editor.AddDataSource(DataSourceFactory({{DataConnectionAttrs::attrName, Parameter::GetDataSourceName()}}));
    EXPECT_TRUE(editor.GetMutableNamespace().GetDataSources().empty()) << "an edit waits for its commit";
    EXPECT_EQ(editor.Commit(), 1);
    EXPECT_TRUE(editor.GetMutableNamespace().FindDataSource(Parameter::GetDataSourceName()));
    EXPECT_TRUE(WorkbookController::Create(TString(u"temp"), true)->IsHeadless());

    CorTest::TempDir folder;
    std::ofstream(folder / "plain.cds") << "<datasource name='loaded'><connection class='workbook-test' server='s'>"
                                           "<relation name='t' table='[t]' type='table'/></connection></datasource>";
    // No connection class is registered as nobody, so this file is well formed but cannot be
    // connected.
    std::ofstream(folder / "broken.cds") << "<datasource name='x'><connection class='nobody'/></datasource>";
    ArchiveWorkbook archive;
    const RefCntPtr<DataSource> loaded = LoadFromRepository(editor, archive, TPath(folder / "plain.cds"));
    ASSERT_TRUE(loaded);
    // The namespace holds the very object that was returned, and the test did not have to call
    // Commit for it.
    EXPECT_EQ(editor.GetMutableNamespace().FindDataSource(TString(u"loaded")), loaded);
    ArchiveWorkbook secondArchive;
    // A file that cannot be loaded, or is not there, gives a null reference and not an exception.
    EXPECT_FALSE(LoadFromRepository(editor, secondArchive, TPath(folder / "broken.cds")));
    ArchiveWorkbook thirdArchive;
    EXPECT_FALSE(LoadFromRepository(editor, thirdArchive, TPath(folder / "missing.cds")));
}

} // namespace
