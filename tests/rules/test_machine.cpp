/*
 * Sets up and tears down a temporary machine. The constructor remembers the current profile,
 * creates a profile fixture and initialises a profile at its root with the given changes. It then
 * appends any hardware lines to system.ini and reopens the profile, reporting each problem as a
 * test failure rather than stopping. Reg imports registry text through the fixture, and File and
 * Folder write at the host path mapped from a Windows path. The destructor drops the fixture
 * before restoring the remembered profile.
 */
#include "tests/rules/test_machine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/machine/paths.h"

namespace zeph::test {

TestMachine::TestMachine(const platform::ProfileChanges& changes, const Hardware& hardware)
    : m_previous(platform::CurrentProfile()), m_profile(std::make_unique<ProfileFixture>()) {
    std::vector<platform::ProfileProblem> problems;
    if (!platform::InitProfile(Root(), changes, problems)) {
        for (const auto& problem : problems) {
            ADD_FAILURE() << problem.ToString();
        }
    }
    // Keys are appended at the end of the file, so they land in [hardware] only because that
    // section comes last; a missing section is opened first.
    if (!hardware.empty()) {
        // The profile's system.ini ends with its [hardware] section.
        const std::string ini = Root() + "/system.ini";
        const bool hasSection = ReadFile(ini).find("[hardware]") != std::string::npos;
        std::ofstream out(ini, std::ios::app);
        out << (hasSection ? "" : "\n[hardware]\n");
        for (const auto& [key, value] : hardware) {
            out << key << "=" << value << "\n";
        }
    }
    // Reopening makes the profile read the appended hardware lines.
    m_profile->Reopen();
    for (const auto& problem : m_profile->Profile().Problems()) {
        ADD_FAILURE() << problem.ToString();
    }
}

TestMachine::~TestMachine() {
    // The fixture leaves no current profile behind; the one before comes back.
    m_profile.reset();
    platform::SetCurrentProfile(m_previous);
}

void TestMachine::Reg(std::string_view text, platform::RegView view) {
    m_profile->ImportRegistry(text, view);
}

// A Windows path that cannot be mapped records a failure and yields an empty string.
std::string TestMachine::HostPath(std::u16string_view windowsPath) const {
    const auto host = platform::ToHostPath(windowsPath);
    EXPECT_TRUE(host.has_value());
    return host.value_or(std::string());
}

void TestMachine::File(std::u16string_view windowsPath, std::string_view bytes) {
    const std::filesystem::path host = HostPath(windowsPath);
    std::filesystem::create_directories(host.parent_path());
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void TestMachine::Folder(std::u16string_view windowsPath) {
    std::filesystem::create_directories(HostPath(windowsPath));
}

}  // namespace zeph::test
