/*
 * Splits, quotes and joins Windows command lines as UTF-16 strings. SplitCommandLine treats the
 * program name apart from the other arguments; QuoteArgument produces the form SplitCommandLine
 * reads back, and JoinCommandLine puts program and arguments together. GetCommandLine prefers a
 * line handed over in ZEPH_COMMAND_LINE when it agrees with argv, else rebuilds one from the
 * module path.
 */
#include "platform/processes/command_line.h"

#include <cstdlib>

#include "base/strings.h"
#include "platform/processes/process.h"

namespace zeph::platform {
namespace {

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

}  // namespace

std::vector<std::u16string> SplitCommandLine(std::u16string_view line) {
    std::vector<std::u16string> args;
    size_t i = 0;
    while (i < line.size() && IsBlank(line[i])) {
        ++i;
    }
    // A line of only blanks gives no arguments at all, not an empty program name.
    if (i >= line.size()) {
        return args;
    }
    // The program name: no escapes, quotes only group.
    std::u16string program;
    // A leading quote groups up to the next quote, then characters up to the next blank are
    // appended with quotes dropped: "C:\a b"x gives the program C:\a bx.
    if (line[i] == u'"') {
        ++i;
        while (i < line.size() && line[i] != u'"') {
            program.push_back(line[i++]);
        }
        if (i < line.size()) {
            ++i;
        }
    }
    while (i < line.size() && !IsBlank(line[i])) {
        if (line[i] != u'"') {
            program.push_back(line[i]);
        }
        ++i;
    }
    args.push_back(std::move(program));

    for (;;) {
        while (i < line.size() && IsBlank(line[i])) {
            ++i;
        }
        if (i >= line.size()) {
            break;
        }
        std::u16string arg;
        bool quoted = false;
        while (i < line.size() && (quoted || !IsBlank(line[i]))) {
            // Backslashes are counted first: before a quote each pair gives one backslash and an
            // odd one escapes the quote, so \\\" gives \"; elsewhere they stay literal.
            size_t slashes = 0;
            while (i < line.size() && line[i] == u'\\') {
                ++slashes;
                ++i;
            }
            if (i < line.size() && line[i] == u'"') {
                arg.append(slashes / 2, u'\\');
                if (slashes % 2 == 1) {
                    arg.push_back(u'"');
                    ++i;
                } else if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
                    arg.push_back(u'"');  // "" inside quotes is one quote
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg.append(slashes, u'\\');
                // Checked again because a run of backslashes may end at a blank or at the line's
                // end.
                if (i < line.size() && (quoted || !IsBlank(line[i]))) {
                    arg.push_back(line[i++]);
                }
            }
        }
        args.push_back(std::move(arg));
    }
    return args;
}

std::u16string QuoteArgument(std::u16string_view arg) {
    // An empty argument is still quoted, as "", so it survives a split.
    if (!arg.empty() && arg.find_first_of(u" \t\n\v\"") == std::u16string_view::npos) {
        return std::u16string(arg);
    }
    std::u16string out = u"\"";
    size_t slashes = 0;
    for (char16_t c : arg) {
        if (c == u'\\') {
            ++slashes;
            continue;
        }
        if (c == u'"') {
            // Backslashes before a quote are doubled plus one that escapes the quote.
            out.append(slashes * 2 + 1, u'\\');
        } else {
            out.append(slashes, u'\\');
        }
        slashes = 0;
        out.push_back(c);
    }
    out.append(slashes * 2, u'\\');
    out.push_back(u'"');
    return out;
}

std::u16string JoinCommandLine(const std::vector<std::u16string>& arguments) {
    std::u16string line;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) {
            line += u' ';
        }
        if (i == 0) {
            // The program name cannot hold quotes; it is quoted whole.
            line += u"\"" + arguments[0] + u"\"";
        } else {
            line += QuoteArgument(arguments[i]);
        }
    }
    return line;
}

std::u16string GetCommandLine(int argc, const char* const* argv) {
    std::vector<std::u16string> given;
    for (int i = 1; i < argc; ++i) {
        given.push_back(Utf8ToUtf16(argv[i]));
    }
    if (const char* passed = std::getenv("ZEPH_COMMAND_LINE"); passed && *passed) {
        const std::u16string line = Utf8ToUtf16(passed);
        std::vector<std::u16string> split = SplitCommandLine(line);
        // Only the arguments after the program name are compared with argv[1..]; the passed line's
        // program name is kept as written.
        if (!split.empty() &&
            std::equal(split.begin() + 1, split.end(), given.begin(), given.end())) {
            return line;
        }
    }
    std::vector<std::u16string> all;
    all.push_back(GetModuleFileName());
    all.insert(all.end(), given.begin(), given.end());
    return JoinCommandLine(all);
}

}  // namespace zeph::platform
