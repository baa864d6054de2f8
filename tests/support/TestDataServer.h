#pragma once

#include "sync/livequery/IDataServer.h"

#include "platform/cordata/BinaryTupleWriter.h"

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// A data server that does real work, for the live-query tests, the engine's tests and the bench.
// It runs every operation under the data server's default session context when there is one (the
// live-query proxy makes it), so its connections come from that context's protocol pool.
//
// Install it with CorTest::TestDataServer::Install() (or IDataServer::Install with one of your
// own); IDataServer::ShutdownInstance releases it, after which a holder of the server is answered
// the shutdown exception document.
//
// Operations, each answered by a document whose root is "result", or by an exception document
// <exception operation="..." message="..."/> when it fails:
//   create.xml   "datasource": the definition file's path. Parses it (DataSourceParser, the
//                registered classes, e.g. "genericodbc"), connects its root connection and answers
//                <result session-id="..."/>.
//   prepare.xml  "session-id": opens the definition's one table or query and answers its columns,
//                <result session-id="..."><column name="..." type="integer"/>...</result>.
//   results.dat  "session-id", XMLTokens::attrId (the result id), XMLTokens::attrSize (ignored):
//                reads every row of the prepared (or a new) read into one BinaryTupleWriter block
//                (wire format 3.0.0, row markers), stores it under the id for GetQueryResult and
//                answers <result id="..." session-id="..." row-count="N"> with the columns.
//   delete.xml   "session-id": disconnects and forgets the session; <result session-id="..."/>.
// Any other operation is answered by an exception document.
namespace CorTest {

class TestDataServer : public VizoRuze::IDataServer
{
public:
    static constexpr const char16_t *kShutdownMessage = u"DataServer::Dispatch - server shutdown";

    // Registers the platform's data source classes once per process.
    TestDataServer();
    ~TestDataServer() override;

    // A new server made the process-wide one.
    static std::shared_ptr<TestDataServer> Install();

    TString Dispatch(const TString &action, AttributeMap &attributes) override;
    // Its blocks are keyed by result id alone: its tests name ids once per process.
    std::shared_ptr<const std::vector<char>> GetQueryResult(const TString &sessionId, const TString &resultId) override;
    void OnShutdown() override;

    std::size_t OpenSessionCount() const;
    // The "datasource" path an open session was made from; empty when there is no such session.
    TString GetDefinitionPath(const TString &sessionId) const;
    std::size_t DispatchCount() const;

    // The columns a "results.dat" answer names, and the rows of its block read with them; a block
    // that does not match raises DataSourceException.
    static std::vector<BinaryTupleWriter::Column> ColumnsOfAnswer(const TString &answerXml);
    static std::vector<RefCntPtr<Tuple>> ReadResultRows(const TString &answerXml, const std::vector<char> &block);

private:
    struct Session;

    TString CreateSession(AttributeMap &attributes);
    TString Prepare(AttributeMap &attributes);
    TString Results(AttributeMap &attributes);
    TString DeleteSession(AttributeMap &attributes);
    std::shared_ptr<Session> FindSession(const AttributeMap &attributes) const;

    mutable std::mutex m_mutex;
    bool m_shutDown = false;
    std::size_t m_dispatchCount = 0;
    std::map<TString, std::shared_ptr<Session>> m_sessions;
    std::map<TString, std::shared_ptr<const std::vector<char>>> m_results;
};

} // namespace CorTest
