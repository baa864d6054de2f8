#pragma once

#include "platform/corsys/TString.h"
#include "sync/core/JsonHelper.h"
#include "sync/core/Time.h"

#include <memory>

namespace VizoRuze {

class ErrorInformation;

// The report the client posts after every refresh: start, end and, after a failure, the error.
class RefreshInformation
{
public:
    RefreshInformation();
    virtual ~RefreshInformation();

    const Time &GetStartTime() const { return m_startTime; }
    const Time &GetEndTime() const { return m_endTime; }
    const std::shared_ptr<ErrorInformation> &GetError() const { return m_error; }
    void SetStartTime(const Time &time) { m_startTime = time; }
    void SetEndTime(const Time &time) { m_endTime = time; }
    void SetError(std::shared_ptr<ErrorInformation> error) { m_error = std::move(error); }

    // "startTime", "endTime", then "error" only when there is one.
    JsonHelper::Object ToJson() const;
    TString ToJsonString() const;

private:
    Time m_startTime;
    Time m_endTime;
    std::shared_ptr<ErrorInformation> m_error;
};

} // namespace VizoRuze
