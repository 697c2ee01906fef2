// Who a started package runs as. An installer running as root gives its
// packages its own rights; only a start that asks for the session's user
// runs as that user.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "launch/process_start.h"
#include "platform/processes/user_account.h"
#include "rules/session_tokens.h"
#include "tests/support/profile_fixture.h"
#include "tests/support/temp_dir.h"

namespace zeph {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// SUDO_UID names the session's user while it lives; the one before comes back.
class SessionUser {
  public:
    explicit SessionUser(const char* uid) {
        if (const char* old = std::getenv("SUDO_UID")) {
            m_old = old;
        }
        if (uid != nullptr) {
            ::setenv("SUDO_UID", uid, 1);
        } else {
            ::unsetenv("SUDO_UID");
        }
    }
    ~SessionUser() {
        if (m_old) {
            ::setenv("SUDO_UID", m_old->c_str(), 1);
        } else {
            ::unsetenv("SUDO_UID");
        }
    }

  private:
    std::optional<std::string> m_old;
};

// The user id a started script wrote, once it is there.
std::string WaitForUid(const fs::path& file) {
    for (int i = 0; i < 500; ++i) {
        const std::string text = test::ReadFile(file);
        if (!text.empty() && text.back() == '\n') {
            return text.substr(0, text.size() - 1);
        }
        std::this_thread::sleep_for(20ms);
    }
    return test::ReadFile(file);
}

// A temporary account whose primary group is an administrators' group (sudo,
// wheel or admin, whichever the machine has; a temporary "admin" group when
// it has none). It and the group it made are removed again.
class AdminGroupAccount {
  public:
    AdminGroupAccount() : m_name("zephtest" + std::to_string(::getpid())) {
        const char* group = nullptr;
        for (const char* name : {"sudo", "wheel", "admin"}) {
            if (::getgrnam(name) != nullptr) {
                group = name;
                break;
            }
        }
        if (group == nullptr) {
            if (!Run("groupadd admin")) {
                m_error = "groupadd admin failed";
                return;
            }
            m_madeGroup = true;
            group = "admin";
        }
        if (!Run("useradd --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "
                 "--gid " +
                 std::string(group) + " " + m_name)) {
            m_error = "useradd failed";
            return;
        }
        m_madeUser = true;
        if (const passwd* entry = ::getpwnam(m_name.c_str())) {
            m_uid = entry->pw_uid;
        } else {
            m_error = "the new account cannot be found";
        }
    }
    ~AdminGroupAccount() {
        if (m_madeUser) {
            Run("userdel " + m_name);
        }
        if (m_madeGroup) {
            Run("groupdel admin");
        }
    }
    AdminGroupAccount(const AdminGroupAccount&) = delete;
    AdminGroupAccount& operator=(const AdminGroupAccount&) = delete;

    // Empty with the reason in Error() when the account could not be made.
    std::optional<uint32_t> Uid() const { return m_uid; }
    const std::string& Error() const { return m_error; }

  private:
    static bool Run(const std::string& command) {
        return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
    }

    std::string m_name;
    std::optional<uint32_t> m_uid;
    std::string m_error;
    bool m_madeUser = false;
    bool m_madeGroup = false;
};

class SessionStartTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "needs root with a session user that is not root";
        }
        // The script may run as another user: it must reach its folders.
        for (const fs::path& folder :
             {m_profile.Scratch().Path(), m_profile.Root(), m_profile.DriveC()}) {
            fs::permissions(folder, fs::perms::all);
        }
        fs::create_directories(m_profile.DriveC() / "out");
        fs::permissions(m_profile.DriveC() / "out", fs::perms::all);
        m_out = m_profile.DriveC() / "out" / "uid.txt";
        m_profile.Write("drive_c/who.exe", "#!/bin/sh\nid -u > '" + m_out.string() + "'\n");
        fs::permissions(m_profile.DriveC() / "who.exe", fs::perms::all);
    }

    // The user id the script ran as; empty when it did not start.
    std::string RunAs(bool (*start)(const std::u16string&, const std::u16string&, int32_t)) {
        fs::remove(m_out);
        if (!start(u"C:\\who.exe", u"", 0)) {
            return {};
        }
        return WaitForUid(m_out);
    }

    test::ProfileFixture m_profile;
    fs::path m_out;
};

TEST_F(SessionStartTest, APackageRunsWithTheInstallersRightsInTheSession) {
    // nobody is in no administrators' group; whether the session user is
    // one or not, the package needs root's rights.
    SessionUser nobody("65534");
    EXPECT_EQ(RunAs(&StartInUserSession), "0");
    EXPECT_EQ(RunAs(&StartAsSessionUser), "65534");
}

// The case that decides: a session user who is in an administrators' group
// has no rights of root in their own processes, so the package that needs
// the installer's rights still runs as root, and only the start that asks
// for the session's user runs as that user.
TEST_F(SessionStartTest, ASessionUserInAnAdministratorsGroupChangesNothing) {
    const AdminGroupAccount account;
    if (!account.Uid()) {
        GTEST_SKIP() << "cannot make a temporary account in an administrators' group: "
                     << account.Error();
    }
    const std::string uid = std::to_string(*account.Uid());
    SessionUser user(uid.c_str());
    UserToken token;
    ASSERT_EQ(GetActiveUserToken(token), 0u);
    ASSERT_EQ(token.uid, *account.Uid());
    ASSERT_TRUE(IsAdminToken(token)) << "the account does not count as an administrator";

    EXPECT_EQ(RunAs(&StartInUserSession), "0");
    EXPECT_EQ(RunAs(&StartAsSessionUser), uid);
}

TEST_F(SessionStartTest, WithoutASessionUserOnlyTheInstallersOwnStartWorks) {
    SessionUser none(nullptr);
    if (platform::FindInteractiveUser()) {
        GTEST_SKIP() << "a graphical session is open on this machine";
    }
    EXPECT_EQ(RunAs(&StartInUserSession), "");
    EXPECT_EQ(RunAs(&StartAsSessionUser), "");
}

TEST(SessionTokens, TheProbesAnswerForRootAndTheSessionUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root";
    }
    {
        SessionUser nobody("65534");
        UserToken token;
        ASSERT_EQ(GetActiveUserToken(token), 0u);
        EXPECT_EQ(token.uid, 65534u);
        EXPECT_EQ(token.startAs, platform::StartAs::InteractiveUser);
        EXPECT_EQ(token.source, "SUDO_UID");
        EXPECT_FALSE(IsAdminToken(token));

        ASSERT_EQ(GetTokenInActiveSession(token), 0u);
        EXPECT_EQ(token.uid, 0u);
        EXPECT_EQ(token.startAs, platform::StartAs::Self);
        EXPECT_TRUE(IsAdminToken(token));
    }
    SessionUser none(nullptr);
    if (!platform::FindInteractiveUser()) {
        UserToken token;
        EXPECT_EQ(GetActiveUserToken(token), kTokenNotFound);
        EXPECT_EQ(GetTokenInActiveSession(token), kTokenNotFound);
    }
}

}  // namespace
}  // namespace zeph
