#pragma once

#include "platform/corcore/AsyncLogger.h"
#include "platform/corsys/TPath.h"
#include "platform/corsys/TString.h"

#include <cstdint>
#include <vector>

namespace VizoRuze {

// Records the live-query traffic for diagnosis, one entry per frame, answer or definition, each
// member one line of Base64. The file is the owner's alone: it holds whole frames and Base64 is
// no protection.
class RequestCapture : public TLog::AsyncLogger
{
public:
    // The file is "<name>-<start time>.txt" in the log folder; a folder or file that cannot be made
    // raises.
    explicit RequestCapture(const TString &name);
    ~RequestCapture() override;

    void CaptureRequest(const TString &frameId, const TString &frameText);
    void CaptureResponse(const TString &requestId, const TString &responseXml);
    void CaptureResponseData(const TString &requestId, const TString &responseXml, const std::vector<char> &data);
    void CaptureDefinition(const TString &dataSourceName, const std::vector<char> &definition);

    const TPath &GetPath() const { return m_path; }

private:
    TPath m_path;
    int m_channelMode = 9;
    uint64_t m_channelSize = 1;
};

} // namespace VizoRuze
