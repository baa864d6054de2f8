#pragma once

#include "platform/corsys/TString.h"
#include "sync/core/JsonHelper.h"
#include "sync/core/Time.h"

#include <cstdint>
#include <vector>

namespace VizoRuze {

// A catalogue message with the time it happened, as it crosses between the engine, the windows,
// the service pipes and the hosted service.
class ErrorInformation
{
public:
    ErrorInformation();
    ErrorInformation(uint32_t errorId, const std::vector<TString> &errorArguments, const TString &errorFormat,
        const TString &errorFormatUs, const Time &errorTime);
    ErrorInformation(const ErrorInformation &) = default;
    ErrorInformation &operator=(const ErrorInformation &) = default;
    virtual ~ErrorInformation();

    // The object of ToJson, pretty-printed.
    virtual TString ToJsonText() const;
    // Adds "errorId", "errorArguments", "errorFormat", "errorFormatUs", "errorTime".
    virtual void ToJson(JsonHelper::Object &object) const;
    // Reads all five members, each required (0, 112); an unreadable one raises (0, 105).
    virtual void FromJson(const JsonHelper::Object &object);

    uint32_t GetErrorId() const { return m_errorId; }
    const std::vector<TString> &GetErrorArguments() const { return m_errorArguments; }
    const TString &GetErrorFormat() const { return m_errorFormat; }
    const TString &GetErrorFormatUs() const { return m_errorFormatUs; }
    const Time &GetErrorTime() const { return m_errorTime; }

private:
    uint32_t m_errorId;
    std::vector<TString> m_errorArguments;
    TString m_errorFormat;
    TString m_errorFormatUs;
    Time m_errorTime;
};

} // namespace VizoRuze
