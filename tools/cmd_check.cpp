// zephctl check: why a machine would (or would not) get the install. The
// channel's conditions are evaluated on a machine profile with the
// installer's own evaluation, and every leaf, read and combination is shown.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/numbers.h"
#include "base/strings.h"
#include "platform/machine/profile.h"
#include "rules/environment_probes.h"
#include "rules/install_config.h"
#include "rules/signed_document.h"
#include "tools/analysis/check_report.h"
#include "tools/command.h"

namespace zephctl {
namespace {

using namespace zeph;

// Help text registered with the command below; the defaults it names, scene 0 and text format, are
// the starting values RunCheck gives those options.
const char kCheckHelp[] =
    "usage: zephctl check --config FILE [--key PUBLIC.pem] [--tryno N] [--scene N]\n"
    "                     [--profile DIR] [--format text|json]\n"
    "\n"
    "Explains the channel's conditions on a machine profile, as the installer\n"
    "would evaluate them there: the tryno's condition and uninstall interval\n"
    "(the environment check, step 21), each package file's condition (step 31)\n"
    "and each run item's. For every check item it shows the leaves evaluated,\n"
    "what each read (registry value and view, file, service, OS version code,\n"
    "city, ...), each answer, how the item and the condition combined them, and\n"
    "the resulting code with its meaning.\n"
    "\n"
    "  --config FILE   the install configuration: plain XML, or the signed form\n"
    "                  the server sends\n"
    "  --key FILE      public key that opens the signed form (default: the\n"
    "                  installer's built-in key)\n"
    "  --tryno N       the tryno to explain; may be left out when the document\n"
    "                  has only one\n"
    "  --scene N       the channel's scene (default 0): with a scene, files with\n"
    "                  delaydownload 1 wait for the recommendation pop-up\n"
    "  --profile DIR   the machine profile (default: $ZEPH_PREFIX, else\n"
    "                  $XDG_DATA_HOME/zephsetup/prefix); it must exist\n"
    "  --format json   one JSON object instead of text\n"
    "\n"
    "Exits 0 once the explanation is printed, whether or not the install would\n"
    "be allowed; the code is in the output (\"environment check (step 21)\", or\n"
    "tryno.code in JSON).\n";

// out is written only after ParseDecimal succeeds, so on failure the caller's value is kept.
bool ParseNumber(const std::string& text, int32_t& out) {
    const auto value = ParseDecimal(text, 9);
    if (!value) {
        return false;
    }
    out = static_cast<int32_t>(*value);
    return true;
}

// Picks plain XML or the signed form by the first meaningful byte: a UTF-8 byte-order mark and
// spaces, tabs and line breaks are skipped, and only a following '<' means XML. An empty or
// all-whitespace file therefore takes the signed path and fails there.
bool LooksLikeXml(const std::string& bytes) {
    size_t i = 0;
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) {
        i = 3;
    }
    while (i < bytes.size() &&
           (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n')) {
        ++i;
    }
    return i < bytes.size() && bytes[i] == '<';
}

// One line from the profile's system facts: major.minor.build and the product-type word, the
// service pack only when its major number is non-zero, then the architecture word after a comma.
std::string WindowsLine(const platform::Profile& profile) {
    const platform::SystemFacts& f = profile.Facts();
    std::string text = std::to_string(f.major) + "." + std::to_string(f.minor) + "." +
                       std::to_string(f.build) + " " + platform::ProductTypeWord(f.productType);
    if (f.servicePackMajor != 0) {
        text += " service pack " + std::to_string(f.servicePackMajor);
    }
    return text + ", " + platform::ArchitectureWord(f.architecture);
}

// Every option and input is checked and any problem returns through Fail before anything is
// printed; the explanation is written only at the end.
int RunCheck(const Args& input) {
    // Works on a copy because TakeOption removes what it takes; once all known options are taken,
    // NoOptionsLeft refuses any other option and leftover positional arguments are refused next.
    Args args = input;
    // sceneText starts as "0", so the scene is always parsed even when --scene is not given.
    std::string configPath, keyPath, trynoText, sceneText = "0", profileDir, format = "text";
    TakeOption(args, "--config", configPath);
    const bool hasKey = TakeOption(args, "--key", keyPath);
    const bool hasTryno = TakeOption(args, "--tryno", trynoText);
    TakeOption(args, "--scene", sceneText);
    const bool hasProfile = TakeOption(args, "--profile", profileDir);
    TakeOption(args, "--format", format);
    std::string error;
    if (!NoOptionsLeft(args, error)) {
        return Fail(error);
    }
    if (!args.empty()) {
        return Fail("unexpected argument '" + args.front() + "' (zephctl check --help)");
    }
    if (configPath.empty()) {
        return Fail("check needs --config FILE");
    }
    if (format != "text" && format != "json") {
        return Fail("--format is text or json, not '" + format + "'");
    }
    int32_t scene = 0;
    if (!ParseNumber(sceneText, scene)) {
        return Fail("--scene wants a number");
    }
    int32_t trynoId = 0;
    // The tryno is parsed only when given; otherwise it is chosen from the document below.
    if (hasTryno && !ParseNumber(trynoText, trynoId)) {
        return Fail("--tryno wants a number");
    }

    // Binary mode keeps the bytes exactly as in the file, so the XML test and the signed body see
    // them unchanged.
    std::ifstream in(configPath, std::ios::binary);
    if (!in) {
        return Fail("cannot read " + configPath);
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    KInstallConfigMgr config;
    ConfigResult loaded;
    // Base64 never starts with "<", so the two forms cannot be confused.
    if (LooksLikeXml(bytes)) {
        loaded = config.ParseInstallConfig(bytes);
    } else {
        // --key is used only for the signed form and is ignored for plain XML.
        if (hasKey) {
            const auto key = RsaKey::FromPemFile(keyPath);
            if (!key) {
                return Fail("cannot read a key from " + keyPath);
            }
            config.SetPublicKey(*key);
        }
        loaded = config.LoadFromBody(bytes);
    }
    if (loaded != ConfigResult::Ok) {
        // Only EmptyText gets its own wording; any other failure is described as an invalid
        // document, with the numeric code printed either way.
        const int32_t code = ToInt(loaded);
        return Fail(configPath + ": code " + std::to_string(code) + ", " +
                    (code == ToInt(ConfigResult::EmptyText)
                         ? "it decodes to no text (not the signed form, or signed for "
                           "another key than the one given)"
                         : "not a valid install configuration (XML error, no root, check, "
                           "install or company element, or an invalid company)"));
    }
    const KCompanyNode* company = config.GetCompany();
    // Without --tryno the document must hold exactly one; with several the ids are listed, e.g.
    // "the document has trynos 3, 7".
    if (!hasTryno) {
        if (company->trynos.size() != 1) {
            std::string ids;
            for (const auto& [id, node] : company->trynos) {
                ids += (ids.empty() ? "" : ", ") + std::to_string(id);
            }
            return Fail("the document has trynos " + ids + ": choose one with --tryno");
        }
        trynoId = company->trynos.begin()->first;
    }
    // A null result covers both a missing and an invalid tryno, reported with code 150.
    const KTrynoNode* tryno = config.FindTryno(trynoId);
    if (tryno == nullptr) {
        return Fail("tryno " + std::to_string(trynoId) +
                    " is not in the document, or is invalid (the installer stops with code 150)");
    }

    const std::string root = hasProfile ? profileDir : platform::DefaultProfilePath();
    // The profile root must already be a directory; the message names the command that creates
    // one.
    if (!std::filesystem::is_directory(root)) {
        return Fail("no machine profile at " + root + " (zephctl prefix init --prefix " + root +
                    " makes one)");
    }
    const auto profile = platform::Profile::Open(root);
    // Problems the profile reports go to stderr as warnings and do not stop the check.
    for (const auto& problem : profile->Problems()) {
        std::fprintf(stderr, "zephctl: %s\n", problem.ToString().c_str());
    }
    // Made current before ExplainTryno and OsVersionCode run, since neither takes a profile
    // argument.
    platform::SetCurrentProfile(profile);

    analysis::CheckReport report = analysis::ExplainTryno(config, *tryno, scene);
    report.source = configPath;
    report.machine.profile = profile->Root();
    report.machine.windows = WindowsLine(*profile);
    report.machine.wow64Process = profile->IsWow64Process();
    report.machine.osVersionCode = OsVersionCode();
    // The exit status does not reflect the verdict; only a failed flush of stdout turns into an
    // error.
    const std::string text =
        format == "json" ? analysis::CheckReportJson(report) : analysis::CheckReportText(report);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : Fail("cannot write the explanation");
}

}  // namespace

// Registers the subcommand with its one-line summary, handler and help text.
ZEPH_COMMAND("check", "explain the channel's conditions on a machine profile", RunCheck,
             kCheckHelp);

}  // namespace zephctl
