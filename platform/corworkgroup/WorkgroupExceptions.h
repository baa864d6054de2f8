#pragma once

#include "platform/corsys/CorvaneException.h"

#include <utility>
#include <vector>

// The sites a user may choose from: site identifier and display name.
using WorkgroupSiteList = std::vector<std::pair<TString, TString>>;

// The server refused who the client is. The HTTP status tells why (0 when none came back).
class AuthenticationException : public CorvaneException
{
public:
    AuthenticationException(const TString &message, unsigned httpStatus)
        : CorvaneException(message), m_httpStatus(httpStatus)
    { }

    CorvaneException *Clone() const override { return new AuthenticationException(*this); }
    [[noreturn]] void Throw() const override { throw *this; }

    unsigned GetHttpStatus() const { return m_httpStatus; }
    // Replaces the main text; the status stays.
    void SetMessage(const TString &message)
    {
        m_messages.clear();
        m_messages.push_back(message);
    }

private:
    unsigned m_httpStatus;
};

// The server answered something the connection did not expect. The first message is the server's
// error id when it sent one (for example "SiteUnavailableException"), the second its text.
class UnexpectedResponseException : public CorvaneException
{
public:
    UnexpectedResponseException(const TString &errorId, const TString &message, unsigned httpStatus);

    CorvaneException *Clone() const override { return new UnexpectedResponseException(*this); }
    [[noreturn]] void Throw() const override { throw *this; }

    unsigned GetHttpStatus() const { return m_httpStatus; }

private:
    unsigned m_httpStatus;
};

// The user belongs to several sites and the server wants one named before it signs in.
class SiteRequiredException : public CorvaneException
{
public:
    SiteRequiredException(const TString &message, WorkgroupSiteList sites)
        : CorvaneException(message), m_sites(std::move(sites))
    { }

    CorvaneException *Clone() const override { return new SiteRequiredException(*this); }
    [[noreturn]] void Throw() const override { throw *this; }

    const WorkgroupSiteList &GetSites() const { return m_sites; }

private:
    WorkgroupSiteList m_sites;
};
