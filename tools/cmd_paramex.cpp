// zephctl encode-paramex: writes a package's extra parameters (the
// configuration's "paramex" attribute) in the installer's own encoding, and
// reads one back.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "launch/package_params.h"
#include "tools/command.h"

namespace zephctl {
namespace {

// The limits quoted here match kMaxTextBytes: 195 bytes at three per group is 65 groups, and 65
// groups of four characters is 260 characters.
const char kParamexHelp[] =
    "usage: zephctl encode-paramex [TEXT]\n"
    "       zephctl encode-paramex --decode VALUE\n"
    "\n"
    "Prints the paramex value for TEXT (UTF-8; standard input when TEXT is not\n"
    "given, one trailing line end removed), for the \"paramex\" attribute of a\n"
    "package file in the install configuration. The installer decodes it and\n"
    "adds it, after one blank, to the package's param text. At most 195 bytes\n"
    "(260 characters of value) are read by the installer; longer text is\n"
    "refused. --decode prints the text a value stands for. See docs/packages.md.\n";

// Each group carries three bytes of text, so the byte limit is three times the installer's group
// limit.
constexpr size_t kMaxTextBytes = zeph::kParamexMaxGroups * 3;

int RunEncodeParamex(const Args& input) {
    Args args = input;
    std::string decode;
    // With --decode the command runs in reverse and takes no TEXT; the value following --decode is
    // the input.
    const bool decoding = TakeOption(args, "--decode", decode);
    std::string error;
    if (!NoOptionsLeft(args, error)) {
        return Fail(error);
    }
    if (decoding) {
        if (!args.empty()) {
            return Fail("--decode takes one value and no other argument");
        }
        // An empty optional means the value cannot be decoded; the message lists the ways that can
        // happen.
        const auto text = zeph::ParamexDecode(decode);
        if (!text) {
            return Fail(
                "not a paramex value: characters outside the table, misplaced '@' "
                "padding or an incomplete group");
        }
        std::fwrite(text->data(), 1, text->size(), stdout);
        std::fputc('\n', stdout);
        return 0;
    }
    if (args.size() > 1) {
        return Fail("give one TEXT (quote it when it holds blanks)");
    }
    std::string text;
    if (args.empty()) {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        // Removes only one line end, "\n" or "\r\n": "a b\r\n" becomes "a b", and "x\n\n" keeps
        // one newline as "x\n".
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
            if (!text.empty() && text.back() == '\r') {
                text.pop_back();
            }
        }
    } else {
        text = args.front();
    }
    // Counts UTF-8 bytes, not characters, so the same number of Chinese characters reaches the
    // limit sooner than ASCII text.
    if (text.size() > kMaxTextBytes) {
        return Fail("the text has " + std::to_string(text.size()) +
                    " bytes; the installer reads at most " + std::to_string(kMaxTextBytes));
    }
    // puts adds the newline after the encoded value.
    std::puts(zeph::ParamexEncode(text).c_str());
    return 0;
}

}  // namespace

ZEPH_COMMAND("encode-paramex", "a package's extra parameters in the installer's encoding",
             RunEncodeParamex, kParamexHelp);

}  // namespace zephctl
