#pragma once

#include "platform/corworkgroup/WorkgroupConnection.h"

#include <boost/json/object.hpp>

#include <cstddef>
#include <memory>
#include <string_view>

// One reply of the server and the readers that turn it into the connection's values. They sit
// apart from the connection so that they can be driven without a server; each raises the
// connection's typed errors (WorkgroupConnection.h) and nothing else.
struct WorkgroupReply
{
    unsigned status = 0;
    boost::json::object body;
    bool readable = false; // the body is a JSON object within the parser's bounds
    size_t byteCount = 0;

    static WorkgroupReply FromBytes(unsigned status, std::string_view bytes);

    bool IsSuccess() const { return status >= 200 && status <= 299; }
    TString ErrorId() const;
    TString ErrorMessage() const;
    // A success whose body is no JSON object is as unexpected as a refusal.
    const WorkgroupReply &RequireReadable() const;
    [[noreturn]] void ThrowRefusal() const;
    const WorkgroupReply &RequireSuccess() const;
};

namespace WorkgroupReplies {

// The token set of auth/tokens into the record; on any error the record is left as it was.
void ReadTokenSet(const WorkgroupReply &reply, WorkgroupConnection::WorkgroupTokens &tokens);
// As ReadTokenSet for auth/refresh, where every refusal is AuthenticationException.
void ReadRefreshedTokenSet(const WorkgroupReply &reply, WorkgroupConnection::WorkgroupTokens &tokens);
std::shared_ptr<WorkgroupAuthInfo> ReadAuthInfo(const WorkgroupReply &reply);

struct SignIn
{
    TString accessToken; // never empty
    TString sessionId;
    std::shared_ptr<WorkgroupUser> user; // never empty
};
SignIn ReadSignIn(const WorkgroupReply &reply);
// The sites of a reply; elements without a "uri" are left out.
WorkgroupSiteList ReadSiteList(const WorkgroupReply &reply);
// The new access token (never empty); the site the reply names goes into the user, which is left
// as it was on any error.
TString ReadSiteSwitch(const WorkgroupReply &reply, WorkgroupUser &user);
bool ReadRevoked(const WorkgroupReply &reply);
// The first object of the reply's array member (each {"id", "name"}, the id a number or a text);
// null when the array is empty. A success without that array is unexpected.
RefCntPtr<WorkgroupObject> ReadFirstObject(const WorkgroupReply &reply, const char *arrayMember);
// The "url" of a trusted-ticket reply (never empty).
TString ReadTrustedTicketUrl(const WorkgroupReply &reply);
// The "receivedBytes" of a publish reply.
std::uint64_t ReadReceivedBytes(const WorkgroupReply &reply);

} // namespace WorkgroupReplies
