#pragma once

#include "platform/corcore/VersionNumber.h"
#include "platform/corcore/XMLTokens.h"

// What a writer of the platform's documents is asked to put in: the document version the reader
// expects and which optional parts to include. A default context targets XMLTokens::versionCommon
// with everything included.
class XMLOutputContext
{
public:
    XMLOutputContext() : m_targetDocumentVersion(XMLTokens::versionCommon, u'.', u'-', 0) { }

    const VersionNumber &GetTargetDocumentVersion() const { return m_targetDocumentVersion; }
    void SetTargetDocumentVersion(const VersionNumber &version) { m_targetDocumentVersion = version; }

    bool GetIncludeBuildInformation() const { return m_includeBuildInformation; }
    void SetIncludeBuildInformation(bool include) { m_includeBuildInformation = include; }

    bool GetIncludeSourcePlatform() const { return m_includeSourcePlatform; }
    void SetIncludeSourcePlatform(bool include) { m_includeSourcePlatform = include; }

    // The data source's default information (settings left at their defaults).
    bool GetExcludeDataSourceDefaults() const { return m_excludeDataSourceDefaults; }
    void SetExcludeDataSourceDefaults(bool exclude) { m_excludeDataSourceDefaults = exclude; }

    bool GetExcludeConnectionMetadata() const { return m_excludeConnectionMetadata; }
    void SetExcludeConnectionMetadata(bool exclude) { m_excludeConnectionMetadata = exclude; }

private:
    VersionNumber m_targetDocumentVersion;
    bool m_includeBuildInformation = true;
    bool m_includeSourcePlatform = true;
    bool m_excludeDataSourceDefaults = false;
    bool m_excludeConnectionMetadata = false;
};
