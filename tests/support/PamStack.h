#pragma once

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace CorTest {

// The user table of the test PAM service "corsync" (cor_use_pam_stack) for one test: each user
// with the password the test gives, allowed on that service. Fails the test when the program does
// not run under the wrapper, so that no check ever reaches the system's own stack.
class PamStack
{
public:
    using Users = std::vector<std::pair<std::string, std::string>>;
    PamStack(const std::string &user, const std::string &password) : PamStack(Users{{user, password}}) { }
    explicit PamStack(const Users &users)
    {
        const char *wrapped = std::getenv("PAM_WRAPPER");
        const char *preloaded = std::getenv("LD_PRELOAD");
        if (!wrapped || std::string(wrapped) != "1" || !std::getenv("PAM_WRAPPER_SERVICE_DIR") || !preloaded ||
            std::string(preloaded).find("pam_wrapper") == std::string::npos)
            ADD_FAILURE() << "run through ctest: the PAM checks need pam_wrapper preloaded";
        std::string table;
        for (const auto &[user, password] : users)
            table += user + ":" + password + ":corsync\n";
        WriteFile(m_folder / "passdb", table);
        m_table = std::make_unique<ScopedEnv>("PAM_MATRIX_PASSWD", (m_folder / "passdb").c_str());
    }

private:
    TempDir m_folder;
    std::unique_ptr<ScopedEnv> m_table;
};

} // namespace CorTest
