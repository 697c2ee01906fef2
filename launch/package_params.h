// The parameter text a package is started with: the channel's tryno and kid
// added for the suite's own packages, the software id put in place of the
// "-rs:" value, the configuration's extra parameters (paramex, in the
// installer's own text encoding) and the system-doctor id.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zeph {

class KDlFileNode;

// What the composition needs of the install driver.
struct PackageChannel {
    int32_t trynoId = 0;
    int32_t kid = 0;
};

// Writes the composed text back into dlfile.param: the suite's packages
// (zephpack, source 0) get " -tod1:<tid> -tod2:<kid>" (dll) or the form
// "&<param> tod1=<tid> tod2=<kid>" (exe); then, unless source is 2, the
// value after the first "-rs:" becomes the software id.
void ComposePackageParams(KDlFileNode& dlfile, const PackageChannel& channel);

// The software-id rule alone: the value after the first "-rs:" (up to the
// next "-" or the end) replaced by softId; text from that "-" on follows
// after one space. Unchanged when text or softId is empty or there is no
// "-rs:".
std::string ReplaceRsValue(std::string_view text, std::string_view softId);

// The final parameter text: param, then " " and the decoded paramex when
// that is not empty; with productcmdtype 1 the system-doctor id put in
// place of the text's integer conversion.
std::u16string BuildLaunchParams(const KDlFileNode& dlfile);

// The integer in place of the first integer conversion (%d, %i, %u, %x,
// %X, %o with flags, width, precision and length letters) of `text`; every
// other character stays as it is, "%" included. The text is never used as
// a format.
std::u16string FillIntegerConversion(std::u16string_view text, int32_t value);

// The paramex encoding: three bytes become four characters of
// kParamexAlphabet, "@" pads the last group. Configuration authors write
// values with `zephctl encode-paramex`.
inline constexpr std::string_view kParamexAlphabet =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-_";
inline constexpr char kParamexPad = '@';
// Groups decoded at most (260 characters); the rest is ignored.
inline constexpr size_t kParamexMaxGroups = 65;

std::string ParamexEncode(std::string_view bytes);
// The decoded bytes; nullopt for a character outside the alphabet,
// misplaced padding or an incomplete last group.
std::optional<std::string> ParamexDecode(std::string_view text);

}  // namespace zeph
