/*
 * Turns installer result codes and install-step numbers into operator wording, using two constant
 * tables of number and text pairs. ResultMeaning and StepName scan their table from the start and
 * return the first match, falling back to "unknown code" or to "step N" built from the number.
 * KnownResultCodes copies the codes in table order, which is what makes the header's promise of
 * ascending codes hold. The tables are constexpr and never written, so the functions share no
 * mutable state.
 */
#include "tools/analysis/result_meanings.h"

#include <array>

namespace zeph::analysis {
namespace {

// text points to a string literal; each lookup returns a std::string built from it.
struct Meaning {
    int32_t code;
    const char* text;
};

// The codes of the driver and of what it passes on (configuration,
// conditions, downloads, launch); docs/troubleshooting.md gives each one a
// line, which a test checks.
constexpr std::array kMeanings = {
    Meaning{0, "success"},
    Meaning{50,
            "the configuration could not be fetched (no answer, an error status or an empty "
            "body)"},
    Meaning{51, "download: empty URL or path"},
    Meaning{53, "download: the request worked but the file is not there"},
    Meaning{54, "download: empty URL or path"},
    Meaning{100,
            "the configuration document is not valid (XML error, wrong structure or an "
            "invalid company)"},
    Meaning{101, "the configuration decodes to no text (not signed, or signed with another key)"},
    Meaning{150, "the channel's tryno is not in the configuration, or is invalid"},
    Meaning{200, "the condition does not hold: the install is refused"},
    Meaning{201, "no condition text, or no configuration loaded"},
    Meaning{202, "the condition is malformed (unbalanced or an operator too many)"},
    Meaning{204, "the condition holds a character other than digits and & | ~ ( )"},
    Meaning{206, "no tryno selected (environment check)"},
    Meaning{207, "no check item of that id"},
    Meaning{250, "the download request failed (network error or HTTP error status)"},
    Meaning{251, "the package's MD5 differs from the configuration's"},
    Meaning{252, "the package path holds no built-in path variable and cannot be expanded"},
    Meaning{253, "the package entry is missing or invalid"},
    Meaning{254, "no tryno selected (download or digest phase)"},
    Meaning{255, "download: no transfer handle"},
    Meaning{256, "download: empty URL or path"},
    Meaning{257, "download: the length probe failed"},
    Meaning{258, "download: the package file could not be created"},
    Meaning{259, "download: every attempt failed"},
    Meaning{260, "download: the server gave no usable length"},
    Meaning{261, "no fixed drive with 1024 MB free for the package"},
    Meaning{262, "not downloaded: the file's A/B range excludes this run"},
    Meaning{263, "not started: the file's A/B range excludes this run"},
    Meaning{264, "not checked: the file's A/B range excludes this run"},
    Meaning{302, "the package's module type is neither exe nor dll"},
    Meaning{303, "the launch request is incomplete (module type, path or export name)"},
    Meaning{304, "the package entry is missing or invalid (launch)"},
    Meaning{305, "the package's MD5 differs at launch time"},
    Meaning{306, "no tryno selected (load phase)"},
    Meaning{311, "the shared-object package could not be loaded"},
    Meaning{312, "the shared-object package has no export of that name"},
    Meaning{313, "the executable package could not be started"},
    Meaning{314, "the package path is empty"},
    Meaning{315, "the package file is missing"},
    Meaning{352, "the suite was uninstalled too recently (time under the suite's key)"},
    Meaning{358, "the suite was uninstalled too recently (time under the class-root key)"},
};

// One install-step number and the name StepName returns for it.
struct Step {
    int32_t step;
    const char* name;
};

// A step absent here prints as its number: StepName(31) gives "package download", StepName(7)
// gives "step 7".
constexpr std::array kSteps = {
    Step{0, "start"},
    Step{11, "configuration loaded"},
    Step{20, "environment check begins"},
    Step{21, "environment check ends"},
    Step{30, "download phase begins"},
    Step{31, "package download"},
    Step{40, "digest phase begins"},
    Step{41, "package digest"},
    Step{50, "load phase begins"},
    Step{51, "package launch"},
    Step{60, "check item begins"},
    Step{61, "check item ends"},
};

}  // namespace

// Linear scan, first match wins: ResultMeaning(251) gives the MD5 wording, while 52, which has no
// entry, gives "unknown code".
std::string ResultMeaning(int32_t code) {
    for (const Meaning& m : kMeanings) {
        if (m.code == code) {
            return m.text;
        }
    }
    return "unknown code";
}

// Codes come out in table order, so a new entry must be placed in ascending position for the list
// to stay ascending.
std::vector<int32_t> KnownResultCodes() {
    std::vector<int32_t> codes;
    for (const Meaning& m : kMeanings) {
        codes.push_back(m.code);
    }
    return codes;
}

// Same scan over the step table, with the number itself as the fallback name.
std::string StepName(int32_t step) {
    for (const Step& s : kSteps) {
        if (s.step == step) {
            return s.name;
        }
    }
    return "step " + std::to_string(step);
}

}  // namespace zeph::analysis
