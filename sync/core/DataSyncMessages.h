#pragma once

#include "platform/corsys/TString.h"

#include <map>
#include <vector>

namespace VizoRuze {

// The catalogue of the sync core's texts, keyed by message code.
class IDataSyncMessages
{
public:
    virtual void AddMessage(int code, const TString &text) = 0;
    // The stored text; an unknown code raises DataSyncException (category 0).
    virtual TString GetMessageFormat(int code) const = 0;
    // The text with each "%s" taking the next argument; more than eight arguments give an empty text.
    virtual TString GetMessage(int code, const std::vector<TString> &arguments) const = 0;
    virtual TString GetMessage(int code, const TString &a1, const TString &a2, const TString &a3, const TString &a4,
        const TString &a5) const = 0;
    virtual TString GetMessage(
        int code, const TString &a1, const TString &a2, const TString &a3, const TString &a4) const = 0;
    virtual TString GetMessage(int code, const TString &a1, const TString &a2, const TString &a3) const = 0;
    virtual TString GetMessage(int code, const TString &a1, const TString &a2) const = 0;
    virtual TString GetMessage(int code, const TString &a1) const = 0;
    virtual TString GetMessage(int code) const = 0;
    virtual ~IDataSyncMessages() = default;
};

class DataSyncMessages : public IDataSyncMessages
{
public:
    void AddMessage(int code, const TString &text) override;
    TString GetMessageFormat(int code) const override;
    TString GetMessage(int code, const std::vector<TString> &arguments) const override;
    TString GetMessage(int code, const TString &a1, const TString &a2, const TString &a3, const TString &a4,
        const TString &a5) const override;
    TString GetMessage(
        int code, const TString &a1, const TString &a2, const TString &a3, const TString &a4) const override;
    TString GetMessage(int code, const TString &a1, const TString &a2, const TString &a3) const override;
    TString GetMessage(int code, const TString &a1, const TString &a2) const override;
    TString GetMessage(int code, const TString &a1) const override;
    TString GetMessage(int code) const override;
    ~DataSyncMessages() override = 0;

    // The printf model of the catalogue: "%s" takes the next argument, "%%" is one '%', substituted
    // text is never read again. More "%s" than arguments raises DataSyncException (category 0).
    static TString FormatPrintf(const TString &format, const std::vector<TString> &arguments);

private:
    std::map<int, TString> m_messages;
};

// The process's catalogue, filled with the sync client's texts on first use.
class DataSyncClientMessagesSingleton : public DataSyncMessages
{
public:
    static DataSyncClientMessagesSingleton *GetInstance();

    DataSyncClientMessagesSingleton(const DataSyncClientMessagesSingleton &) = delete;
    DataSyncClientMessagesSingleton &operator=(const DataSyncClientMessagesSingleton &) = delete;
    ~DataSyncClientMessagesSingleton() override;

private:
    DataSyncClientMessagesSingleton();
};

} // namespace VizoRuze
