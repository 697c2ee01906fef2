// Starting a downloaded package: an executable as a new process (preferably
// as the interactive user), or a shared object ("dll") loaded into the
// installer and entered through a named export,
//
//     extern "C" int fn(const char16_t* params);
//
// called on the install driver's thread with the parameter text (UTF-16,
// NUL-terminated); its return value is not read. docs/packages.md is the
// package author's side of this.
#pragma once

#include <cstdint>
#include <string>

namespace zeph {

class KDlFileNode;

// Launch result codes.
enum class LaunchResult : int32_t {
    Ok = 0,
    BadModuleType = 302,  // neither "dll" nor "exe"
    InvalidRequest =
        303,           // empty moduletype or path, or a "dll" without funcname; the file is deleted
    NoDlFile = 304,    // the entry is missing or invalid
    LoadFailed = 311,  // the shared object could not be loaded
    NoExport = 312,    // no export named funcname
    StartFailed = 313,  // every way of starting the executable failed
    EmptyPath = 314,
    FileMissing = 315,
};

constexpr int32_t ToInt(LaunchResult r) {
    return static_cast<int32_t>(r);
}

// Where a launch reports the loading of a shared object (condition code
// 60: sub-code 1 before loading, 2 once loaded). The install driver's
// report object stands behind it.
class ILaunchReporter {
  public:
    virtual ~ILaunchReporter() = default;
    virtual void SendCondition(int32_t code, int32_t subcode, int32_t number1, int32_t number2,
                               const std::u16string& text) = 0;
};

// One launch request.
class KInstallLoader {
  public:
    // `reporter` may be null; not owned.
    explicit KInstallLoader(ILaunchReporter* reporter) : m_reporter(reporter) {}
    virtual ~KInstallLoader() = default;

    // Stores the request; false when it is invalid (empty moduletype or
    // path, a "dll" without funcname). With the process flag optimizeFlag
    // set, " -optimize:1" follows a param that holds "-rs:".
    bool Setup(const std::u16string& moduletype, const std::u16string& path, std::u16string param,
               const std::u16string& funcname, int32_t show);

    // 0, 302, or the result of LaunchExe / LaunchDll.
    LaunchResult Launch(int32_t index);
    LaunchResult LaunchExe();
    LaunchResult LaunchDll(int32_t index);

    const std::u16string& Param() const { return m_param; }

    std::u16string moduletype;
    std::u16string path;
    std::u16string funcname;
    std::u16string initfuncname;    // carried, not used for the launch
    std::u16string uninitfuncname;  // carried, not used for the launch
    int32_t show = 0;

  private:
    ILaunchReporter* m_reporter;  // not owned; may be null
    std::u16string m_param;
};

// Launches the package of `dlfile` (1-based `index`) with `params`: adds
// " -semtype:N" for packages that ask for it (1 for source 0, 2 for
// sources 1 and 3) and " -bdvid:<id>" when a conversion visitor id is
// known, then starts it. An invalid request deletes the package file so a
// later run downloads it again.
LaunchResult LaunchPackage(ILaunchReporter* reporter, const KDlFileNode* dlfile, int32_t index,
                           std::u16string params, const std::u16string& conversionVisitorId);

}  // namespace zeph
