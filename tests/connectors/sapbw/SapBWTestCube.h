/*
 * Loads a cube provider from the program folder and registers it under
 * SapBWConstants::valueProviderName before a test body runs. Open builds a protocol from
 * Attributes(), and Read passes the same attributes to that protocol to fill a fresh vector. Find
 * then looks up one record in such a vector by its full name.
 */
#pragma once

#include "connectors/sapbw/SapBWProtocol.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "tests/platform/cormixins/OdboTestProvider.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

// The project's cube provider registered under SAP's provider name for one test.
class SapBWTestCube : public ::testing::Test
{
protected:
    SapBWTestCube() : m_provider(OdboTest::Cube::Load(CorTest::FromProgramFolder(ODBO_TEST_CUBE)))
    {
        m_provider.Register(TString(SapBWConstants::valueProviderName));
    }

    static AttributeMap Attributes()
    {
        return AttributeMap{{DataConnectionAttrs::attrClass, SapBWConstants::valueClassAttr},
            {DataConnectionAttrs::attrDatabase, u"BW"}, {DataConnectionAttrs::attrTablename, u"SALES"},
            {DataConnectionAttrs::attrPassword, u"secret9"}};
    }

    RefCntPtr<SapBWProtocol> Open() const { return new SapBWProtocol(Attributes()); }

    std::vector<MetadataRecord> Read(SapBWProtocol &protocol) const
    {
        std::vector<MetadataRecord> records;
        protocol.ReadMetadata(Attributes(), records);
        return records;
    }

public:
    // The returned pointer points into the caller's vector, so keep that vector alive and
    // unchanged while using it. The first exact match wins, and null means none.
    static const MetadataRecord *Find(const std::vector<MetadataRecord> &records, const char16_t *fullName)
    {
        for (const MetadataRecord &record : records) {
            if (record.GetLocalName().GetFullValue() == fullName)
                return &record;
        }
        return nullptr;
    }

protected:
    OdboTest::Provider m_provider;
};
