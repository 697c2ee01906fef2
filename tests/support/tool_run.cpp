#include "tests/support/tool_run.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "tests/support/temp_dir.h"

namespace zeph::test {

ToolRun RunTool(const std::string& program, const std::string& arguments,
                const std::filesystem::path& scratch, const std::string& input) {
    const std::string in = (scratch / "stdin").string();
    const std::string out = (scratch / "stdout").string();
    const std::string err = (scratch / "stderr").string();
    std::ofstream(in, std::ios::binary | std::ios::trunc) << input;
    const std::string command =
        "'" + program + "' " + arguments + " <'" + in + "' >'" + out + "' 2>'" + err + "'";
    const int status = std::system(command.c_str());
    ToolRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFile(out);
    run.err = ReadFile(err);
    return run;
}

}  // namespace zeph::test
