#pragma once

// Case tables the connector families' tests share: a builder's connection string and the
// attributes it leaves, and a rewriter that records what it was offered.
#include "platform/cordata/AttributeMap.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/SQLMetadataRewriterPool.h"
#include "platform/cordata/SQLRelation.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/connectors/frame/FrameTestConnectors.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace FrameTest {

inline std::string JoinedParts(const std::vector<TString> &parts)
{
    std::string text;
    for (const TString &part : parts)
        text += (text.empty() ? "" : ";") + part.toUtf8();
    return text;
}

// Attributes in (the base with the changes; an empty value in changes removes the key), the
// string out, and keys the map must (not) hold afterwards.
struct BuilderCase
{
    const char *name;
    AttributeMap changes;
    std::string expected;
    std::vector<TString> absentAfter = {};
    std::vector<TString> presentAfter = {};
};

using Builder = std::function<void(AttributeMap &, std::vector<TString> &)>;

inline void ExpectBuilderCases(const Builder &build, const AttributeMap &base, const std::vector<BuilderCase> &cases)
{
    for (const BuilderCase &builderCase : cases) {
        SCOPED_TRACE(builderCase.name);
        AttributeMap attributes = base;
        for (const auto &[key, value] : builderCase.changes) {
            if (value.empty())
                attributes.erase(key);
            else
                attributes[key] = value;
        }
        std::vector<TString> parts;
        build(attributes, parts);
        EXPECT_EQ(JoinedParts(parts), builderCase.expected);
        for (const TString &key : builderCase.absentAfter)
            EXPECT_EQ(attributes.count(key), 0u) << key.toUtf8();
        for (const TString &key : builderCase.presentAfter)
            EXPECT_EQ(attributes.count(key), 1u) << key.toUtf8();
    }
}

// Extras naming another DRIVER replace the builder's, logged by the key alone; a password holding
// a NUL is refused (type 4) before any part is made.
inline void ExpectDriverExtrasByKeyAndNulRefused(const Builder &build, const AttributeMap &base)
{
    const PlatformLog log;
    AttributeMap attributes = base;
    attributes[ODBCConstants::attrODBCConnectStringExtras] = u"DRIVER={Other Driver}";
    std::vector<TString> parts;
    build(attributes, parts);
    ASSERT_FALSE(parts.empty());
    EXPECT_EQ(parts.front(), u"DRIVER=Other Driver");
    EXPECT_EQ(log.LinesWith("ODBCProtocol::ProcessConnectionExtras: the extras replace DRIVER"), 1) << log.Text();
    EXPECT_EQ(log.LinesWith("Other Driver"), 0) << log.Text();

    AttributeMap withNul = base;
    withNul[DataConnectionAttrs::attrPassword] = TString(u"a") + TString(1, u'\0') + u"b";
    std::vector<TString> refused;
    try {
        build(withNul, refused);
        ADD_FAILURE() << "a NUL reached the string";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 4);
    }
    EXPECT_TRUE(refused.empty());
}

// Records the relations, name sets and metadata tables offered to it; relations become the table
// "rewritten".
class RecordingRewriter : public SQLMetadataRewriter
{
public:
    RefCntPtr<SQLRelation> RewriteSQLRelation(const RefCntPtr<SQLRelation> &) override
    {
        ++relations;
        return new SQLTableRelation(TString(), TString(u"rewritten"), QualifiedName({u"rewritten"}), {}, {});
    }
    void RewriteSQLRelationNames(const RelationNames &names, RelationNames &rewritten) override
    {
        ++nameSets;
        rewritten = names;
    }
    void RewriteMetadata(const TString &table, std::vector<MetadataRecord> &) override { tables.push_back(table); }

    int relations = 0;
    int nameSets = 0;
    std::vector<TString> tables;
};

inline RefCntPtr<SQLRelation> TableRelation(std::vector<TString> name)
{
    return new SQLTableRelation(TString(), TString(u"t"), QualifiedName(std::move(name)), {}, {});
}

inline RefCntPtr<SQLRelation> CustomSqlRelation()
{
    return new SQLSubqueryRelation(TString(), TString(u"SELECT 1"), {}, {});
}

} // namespace FrameTest
