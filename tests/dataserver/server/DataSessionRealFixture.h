#pragma once

// The live-query proxy's set-up for the session's query and temporary-table tests: a real pool and
// cache in the default context, the test protocol for the layered class, and sessions connected
// as the data server connects them, over the PostgreSQL fixture.
#include "dataserver/server/DataSession.h"

#include "dataserver/layered/DataServerVersion.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/BinaryTupleReader.h"
#include "platform/cordata/BinaryTupleWriter.h"
#include "platform/cordata/Message.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cordata/QueryCacheService.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corquery/MetadataRecordFormatter.h"
#include "tests/support/DataServerReplies.h"
#include "tests/support/DbFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestLayeredProtocol.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace DataSessionReal {

// A request as the data server passes it on for "create.xml", served by the PostgreSQL fixture.
inline AttributeMap PostgresRequest(std::initializer_list<std::pair<const char16_t *, TString>> extra = {})
{
    AttributeMap request{{DataSession::attrDataServerVersion, GetDataServerVersion().GetAsString()},
        {TestLayeredProtocol::attrBackend, TestLayeredProtocol::backendPostgres}};
    for (const auto &[name, value] : extra)
        request[TString(name)] = value;
    return request;
}

// The document element of an answer; fails the test when the answer does not parse.
inline const DOMElement &AnswerRoot(DOM &document, const TString &answer)
{
    const bool parsed = document.SetFromXMLString(answer);
    EXPECT_TRUE(parsed) << answer.toUtf8();
    const DOMElement *root = document.GetDocumentElement();
    if (!root)
        throw std::runtime_error("the answer has no document element: " + answer.toUtf8());
    EXPECT_EQ(root->GetName(), TString(DataSession::tagResult));
    return *root;
}

inline std::vector<MetadataRecord> AnswerRecords(const TString &answer)
{
    DOM document;
    std::vector<MetadataRecord> records;
    for (const DOMElement *element : AnswerRoot(document, answer).GetChildren())
        records.push_back(MetadataRecordFormatter::Parse(*element));
    return records;
}

inline TString AnswerAttribute(const TString &answer, const char16_t *name)
{
    DOM document;
    return AnswerRoot(document, answer).GetAttribute(TString(name));
}

// The records as a client sends them ("prepare.xml", "createTable.xml").
inline TString MetadataDocument(const std::vector<MetadataRecord> &records)
{
    return CorTest::MetadataRecordsDocument(records);
}

// One block as a client writes it for "insertData.xml".
inline std::vector<unsigned char> Block(
    const std::vector<MetadataRecord> &columns, const std::vector<RefCntPtr<Tuple>> &rows)
{
    return CorTest::InsertDataBlock(columns, rows);
}

class Fixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LogImpl::Get().Open(TPath(m_folder / "log.txt"));
        TestLayeredProtocol::Register();
        DataSession::InitializeDefaultContext(m_pool, m_cache);
    }
    void TearDown() override
    {
        m_sessions.clear();
        DataSession::ReleaseDefaultContext();
        LogImpl::Get().Close();
    }

    // As the data server runs an operation: with the session's context on the request thread.
    template<typename Operation>
    static auto On(DataSession &session, Operation &&operation)
    {
        SessionContextRestorer restorer(session.GetSessionContext());
        return operation();
    }

    // A connected session; the fixture closes it at the end of the test.
    DataSession &Open(const AttributeMap &request = PostgresRequest())
    {
        RefCntPtr<DataSession> session = new DataSession();
        session->GetSessionContext()->SetSessionId(
            TString::fromUtf8(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                std::to_string(m_sessions.size() + 1)));
        On(*session, [&] { session->Connect(request, TString(u"/data/sales.cds")); });
        m_sessions.push_back(session);
        return *session;
    }

    // The failure the operation raises; fails the test when it raises none.
    template<typename Exception>
    static std::optional<Exception> Failure(DataSession &session, const std::function<void()> &operation)
    {
        try {
            On(session, operation);
        } catch (const Exception &failure) {
            return failure;
        }
        ADD_FAILURE() << "nothing was raised";
        return std::nullopt;
    }

    static void ExpectFailure(DataSession &session, const std::function<void()> &operation, const std::string &text,
        int type = DataSourceExceptionTypes::kGeneral)
    {
        const auto failure = Failure<DataSourceException>(session, operation);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->GetMessage().toUtf8(), text);
        EXPECT_EQ(failure->GetType(), type);
    }

    CorTest::TempDir m_folder;
    RefCntPtr<ProtocolPool> m_pool = ProtocolPool::MakeNew(std::make_unique<MinTempNamespaceEditor>(), 8, 0);
    std::shared_ptr<QueryCacheService> m_cache = QueryCacheService::MakeNew(16, 100, true);
    std::vector<RefCntPtr<DataSession>> m_sessions;
};

} // namespace DataSessionReal
