// Runs one of our programs through the shell as an operator would, with its
// standard input, output and error in files of a scratch folder.
#pragma once

#include <filesystem>
#include <string>

namespace zeph::test {

struct ToolRun {
    int exitCode = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;
};

// `arguments` is shell text (quote paths yourself); `input` becomes the
// standard input.
ToolRun RunTool(const std::string& program, const std::string& arguments,
                const std::filesystem::path& scratch, const std::string& input = "");

}  // namespace zeph::test
