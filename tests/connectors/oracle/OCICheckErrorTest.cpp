// Statuses and Oracle errors turned into the system's failures, over error records written into a
// real error handle of the stand-in client library.
#include "connectors/oracle/OCICheckError.h"
#include "connectors/oracle/OCIProxy.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/connectors/oracle/FakeOci.h"

#include <gtest/gtest.h>

namespace oci_error_test {

constexpr const char *kCaller = "./connectors/oracle/ORASession.cpp";

class OciError : public CorTest::OciFixture
{
protected:
    void SetUp() override
    {
        OciFixture::SetUp();
        m_proxy = OCIProxy::GetSingleton();
        ASSERT_EQ(m_proxy->CreateEnvironment(&m_env), OCI_SUCCESS);
        ASSERT_EQ(m_proxy->OCIHandleAlloc(m_env, reinterpret_cast<void **>(&m_err), OCI_HTYPE_ERROR, 0, nullptr),
            OCI_SUCCESS);
    }
    void TearDown() override
    {
        m_proxy->OCIHandleFree(m_env, OCI_HTYPE_ENV);
        OciFixture::TearDown();
    }

    RefCntPtr<OCIProxy> m_proxy;
    OCIEnv *m_env = nullptr;
    OCIError *m_err = nullptr;
};

TEST_F(OciError, OracleErrorsBecomeTheirTypes)
{
    struct Case
    {
        int ora;
        int type;
    } const cases[] = {
        {1005, 0},
        {1017, 0},
        {28, 1},
        {1012, 1},
        {3113, 1},
        {3114, 1},
        {3135, 1},
        {12170, 1},
        {12154, 3},
        {12514, 3},
        {12541, 3},
        {1406, 8},
        {942, 4},
        {1, 4},
    };
    for (const Case &entry : cases) {
        const std::string text = "ORA-" + std::to_string(entry.ora) + ": scripted";
        m_fake.SetError(m_err, entry.ora, text.c_str(), 1);
        ub4 number = 0;
        try {
            OCIWrapper::CheckError(m_err, OCI_ERROR, kCaller, 42, &number);
            ADD_FAILURE() << entry.ora << " returned";
        } catch (const DataSourceException &exception) {
            EXPECT_EQ(exception.GetType(), entry.type) << entry.ora;
            EXPECT_EQ(
                exception.GetMessage().toUtf8(), "Oracle database error " + std::to_string(entry.ora) + ": " + text);
        }
        EXPECT_EQ(number, static_cast<ub4>(entry.ora));
    }
}

TEST_F(OciError, TheBlockIsLoggedAndFlushedBeforeTheThrow)
{
    m_fake.SetError(m_err, 1017, "ORA-01017: invalid username/password; logon denied", 1);
    EXPECT_THROW(OCIWrapper::CheckError(m_err, OCI_ERROR, kCaller, 318), DataSourceException);
    const std::string log = Log();
    EXPECT_NE(log.find("--- OCI Error ---"), std::string::npos);
    EXPECT_NE(log.find("Error Code:     0x     3f9\nFile:        connectors/oracle/ORASession.cpp, Line: 318"),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("ORA-01017: invalid username/password; logon denied"), std::string::npos);
    EXPECT_NE(
        log.find("----------------------------------------------------------------------------\n"), std::string::npos);
}

TEST_F(OciError, ACancelIsTheCancelException)
{
    m_fake.SetError(m_err, 1013, "ORA-01013: user requested cancel of current operation", 1);
    try {
        OCIWrapper::CheckError(m_err, OCI_ERROR, kCaller, 1);
        FAIL() << "a cancel returned";
    } catch (const DataSourceException &) {
        FAIL() << "a cancel became a data-source failure";
    } catch (const CorvaneCancelException &exception) {
        EXPECT_FALSE(exception.IsByUser());
        EXPECT_NE(exception.GetMessage().toUtf8().find("1013"), std::string::npos);
    }
}

TEST_F(OciError, FailoverIsAConnectFailureShowingItsNumber)
{
    ub4 number = 0;
    try {
        OCIWrapper::CheckError(m_err, 25406, kCaller, 7, &number);
        FAIL() << "a failover failure returned";
    } catch (const DataSourceException &exception) {
        EXPECT_EQ(exception.GetType(), DataSourceExceptionTypes::kConnectFailure);
        EXPECT_EQ(exception.GetMessage(),
            TString(u"Oracle database error 25406: Failover was unable to generate an address for a backup instance."));
    }
    EXPECT_EQ(number, 25406u);
    EXPECT_EQ(m_fake.CallCount("OCIErrorGet"), 0);
    const std::string log = Log();
    EXPECT_NE(log.find("Oracle error ORA-25406\n"), std::string::npos);
    EXPECT_NE(log.find("Error Code:     0x    633e"), std::string::npos) << log;
}

TEST_F(OciError, SuccessInformationAndNoDataReturnQuietly)
{
    for (sword status : {OCI_SUCCESS, OCI_SUCCESS_WITH_INFO, OCI_NO_DATA})
        EXPECT_NO_THROW(OCIWrapper::CheckError(m_err, status, kCaller, 1));
    EXPECT_EQ(Log().find("OCI Error"), std::string::npos);
}

TEST_F(OciError, AnUnexpectedStatusIsTheLogicException)
{
    for (sword status : {OCI_INVALID_HANDLE, OCI_NEED_DATA, OCI_STILL_EXECUTING})
        EXPECT_THROW(OCIWrapper::CheckError(m_err, status, kCaller, 1), LogicException) << status;
    const std::string log = Log();
    EXPECT_NE(log.find("Unexpected Oracle error ORA-   -2"), std::string::npos) << log;
    EXPECT_NE(log.find("Unexpected Oracle error ORA-   99"), std::string::npos);
}

TEST_F(OciError, ATextWithoutItsNulIsReadToTheBuffersEnd)
{
    m_fake.SetError(m_err, 942, "ORA-00942: x", 0);
    try {
        OCIWrapper::CheckError(m_err, OCI_ERROR, kCaller, 1);
        FAIL();
    } catch (const DataSourceException &exception) {
        const TString message = exception.GetMessage();
        const TString prefix = u"Oracle database error 942: ";
        ASSERT_TRUE(message.startsWith(prefix));
        EXPECT_EQ(message.size() - prefix.size(), 511u);
    }
}

TEST_F(OciError, TheColumnDumpListsEveryField)
{
    OCIWrapper::ORAColumnInfo column;
    column.Index = 3;
    column.Name = u"AMOUNT";
    column.rawType = 2;
    column.bindType = 5;
    column.length = 22;
    column.precision = -1;
    column.scale = -3;
    column.trim = false;
    column.nullable = true;
    OCIWrapper::LogColumnInfo(column);
    const std::string log = Log();
    for (const char *line : {"    Index = 3", "    Name = \"AMOUNT\"", "    rawType = 2", "    bindType = 5",
             "    length = 22", "    precision = -1", "    scale = -3", "    charset = 0", "    charform = 0",
             "    trim = false", "    nullable = true"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

} // namespace oci_error_test
