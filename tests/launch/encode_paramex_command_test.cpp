// zephctl encode-paramex as a configuration author runs it: its values are
// what the installer decodes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "launch/package_params.h"

namespace zeph {
namespace {

// The code stays -1 when popen fails or the child does not exit normally.
struct ShellRun {
    int code = -1;
    std::string out;
};

// The shell command's exit code and standard output (standard error dropped).
ShellRun Shell(const std::string& command) {
    ShellRun run;
    // The command runs through the shell, so arguments are quoted there; standard error is
    // discarded so that `out` holds only standard output.
    std::FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    std::array<char, 512> buffer{};
    // The loop reads until fread returns 0, at end of output or on error.
    for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
        run.out.append(buffer.data(), n);
    }
    const int status = ::pclose(pipe);
    // A child killed by a signal reports -1.
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

const std::string kZephctl = ZEPHCTL_PATH;

TEST(EncodeParamexCommand, WritesWhatTheInstallerDecodes) {
    // The texts cover a plain option, a quoted path with spaces and backslashes, and non-ASCII
    // text; none contains a single quote, which would break the shell quoting.
    for (const std::string text : {"-x:1", "-folder:\"C:\\Program Files\\Zeph\" -y", "中文 -z"}) {
        const ShellRun encoded = Shell(kZephctl + " encode-paramex '" + text + "'");
        ASSERT_EQ(encoded.code, 0) << text;
        ASSERT_FALSE(encoded.out.empty());
        // The tool's one trailing newline is dropped before decoding.
        const std::string value = encoded.out.substr(0, encoded.out.size() - 1);
        EXPECT_EQ(ParamexDecode(value), text);
        const ShellRun decoded = Shell(kZephctl + " encode-paramex --decode '" + value + "'");
        EXPECT_EQ(decoded.code, 0);
        EXPECT_EQ(decoded.out, text + "\n");
    }
    // With no argument the text is read from standard input, and the trailing newline is not part
    // of it.
    const ShellRun piped = Shell("printf -- '-from-stdin\\n' | " + kZephctl + " encode-paramex");
    EXPECT_EQ(piped.code, 0);
    EXPECT_EQ(piped.out, ParamexEncode("-from-stdin") + "\n");
}

// Each case must end with code 1 and print nothing on standard output.
TEST(EncodeParamexCommand, RefusesWhatTheInstallerCouldNotRead) {
    struct Case {
        const char* name;
        std::string args;
    } cases[] = {
        {"text longer than the installer reads", "'" + std::string(196, 'x') + "'"},
        {"value with a foreign character", "--decode 'ab+c'"},
        {"two texts", "a b"},
        {"unknown option", "--base64 a"},
    };
    for (const auto& c : cases) {
        const ShellRun run = Shell(kZephctl + " encode-paramex " + c.args);
        EXPECT_EQ(run.code, 1) << c.name;
        EXPECT_TRUE(run.out.empty()) << c.name;
    }
    // The text lengths 195 and 196 mark the limit: 195 is accepted and 196 is refused.
    EXPECT_EQ(Shell(kZephctl + " encode-paramex '" + std::string(195, 'x') + "'").code, 0);
    EXPECT_EQ(Shell(kZephctl + " encode-paramex --help").code, 0);
}

}  // namespace
}  // namespace zeph
