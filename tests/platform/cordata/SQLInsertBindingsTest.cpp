// Which source column fills each column of the table an inserter writes, by the server's names.
#include "platform/cordata/SQLInsertBindings.h"
#include "platform/cordata/MemoryTupleSource.h"

#include <gtest/gtest.h>

namespace sql_insert_bindings_test {

MetadataRecord Column(const char16_t *name)
{
    MetadataRecord column(MetadataRecordClass::Column, TString(name), 130, DT_STRING);
    column.SetLocalName(QualifiedName({TString(name)}));
    return column;
}

TEST(SQLInsertBindingsIndices, EachTableColumnFindsTheSourceColumnThatFillsIt)
{
    const MemoryTupleSource rows({Column(u"c"), Column(u"a"), Column(u"extra")}, MemoryTupleSource::Rows());
    const SQLInsertBindings bindings({Column(u"a"), Column(u"B"), Column(u"c")}, rows);
    const std::uint32_t none = SQLInsertBindings::GetNoValueIndex();
    // "a" exactly; "b" names a target no source fills; "C" the target "c" without regard to
    // case; "d" and "extra" no target at all.
    EXPECT_EQ(bindings.ComputeTupleIndices({u"a", u"b", u"C", u"d", u"extra"}),
        (std::vector<std::uint32_t>{1, none, 0, none, none}));
    EXPECT_TRUE(bindings.ComputeTupleIndices({}).empty());
}

TEST(SQLInsertBindingsIndices, AnExactNameWinsOverOneThatDiffersInCase)
{
    const MemoryTupleSource rows({Column(u"n"), Column(u"N")}, MemoryTupleSource::Rows());
    const SQLInsertBindings bindings({Column(u"n"), Column(u"N")}, rows);
    EXPECT_EQ(bindings.ComputeTupleIndices({u"N", u"n"}), (std::vector<std::uint32_t>{1, 0}));
}

} // namespace sql_insert_bindings_test
