/*
 * Expands the variables of configured paths. KVariableParser::Parse reads registry-backed items
 * from the document's variable element. KInstallConfigMgr::ExpandConfigVariables replaces each
 * %#name% through Lookup, which reads the registry again through KVariableItem::ReadValue on every
 * call. It then hands the text to ExpandPathVariables for one built-in variable, the random ?
 * digits and the slash clean-up. Built-in values come from environment strings, known folders or
 * the executable's folder.
 */
#include "rules/variables.h"

#include <tinyxml2.h>

#include <array>

#include "base/ascii.h"
#include "base/format.h"
#include "base/numbers.h"
#include "base/strings.h"
#include "platform/machine/system_info.h"
#include "platform/processes/process.h"
#include "rules/config_text.h"
#include "rules/environment_probes.h"
#include "rules/install_config.h"
#include "rules/random.h"

namespace zeph {
namespace {

using platform::RegKey;
using platform::RegType;
using platform::RegView;
using platform::WinError;

// Converts configuration text with the Machine encoding of ConfigTextToWide.
std::u16string MachineText(const char* text) {
    return ConfigTextToWide(text, ConfigText::Machine);
}

// Buffers of the Windows calls: MAX_PATH with and without the terminator.
constexpr size_t kEnvironmentChars = 259;
constexpr size_t kFolderChars = 259;
// Configuration variables whose values hold their own tokens would grow a
// path without end; expansion stops at the longest path Windows allows.
constexpr size_t kMaxExpandedChars = 32767;

// Rejects an empty folder and one longer than kFolderChars, so a failed or oversized lookup counts
// as no value.
std::optional<std::u16string> Folder(std::u16string folder) {
    if (folder.empty() || folder.size() > kFolderChars) {
        return std::nullopt;
    }
    return folder;
}

// Drops the file name after the last slash of either kind: a module at C:\x\setup.exe gives C:\x,
// with no trailing backslash. A bare file name gives no value.
std::optional<std::u16string> ModuleFolder() {
    const std::u16string module = platform::GetModuleFileName();
    const size_t slash = module.find_last_of(u"\\/");
    if (slash == std::u16string::npos) {
        return std::nullopt;
    }
    return Folder(module.substr(0, slash));
}

// Only called with names from kPathVariables, so every name not tested here is one of the three
// module-folder variables.
std::optional<std::u16string> VariableValue(std::u16string_view variable) {
    if (variable == u"%ALLUSERSPROFILE%" || variable == u"%APPDATA%" || variable == u"%TEMP%") {
        return platform::ExpandEnvironmentStrings(variable, kEnvironmentChars);
    }
    if (variable == u"%SYSTEM%") {
        return Folder(platform::GetKnownFolder(platform::KnownFolder::System));
    }
    if (variable == u"%WINDOWS%") {
        return Folder(platform::GetKnownFolder(platform::KnownFolder::Windows));
    }
    // %CUR_MODULE%, %CUR_EXE_MODULE% and %CUR_DIR%: the installer is one
    // executable, and its folder stands in for the current directory too.
    return ModuleFolder();
}

// Resumes after the inserted text, so a value that contains `from` is not replaced again.
void ReplaceAll(std::u16string& text, std::u16string_view from, std::u16string_view to) {
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::u16string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
}

// Maps the four abbreviations, in any letter case, to hives; any other name gives no value, and
// Parse then skips the item.
std::optional<platform::Hive> RootKey(std::u16string_view name) {
    if (AsciiEqualsIgnoreCase(name, u"hkcr"))
        return platform::Hive::ClassesRoot;
    if (AsciiEqualsIgnoreCase(name, u"hkcu"))
        return platform::Hive::CurrentUser;
    if (AsciiEqualsIgnoreCase(name, u"hklm"))
        return platform::Hive::LocalMachine;
    if (AsciiEqualsIgnoreCase(name, u"hkus"))
        return platform::Hive::Users;
    return std::nullopt;
}

}  // namespace

bool ExpandPathVariables(std::u16string& path) {
    if (path.empty()) {
        return false;
    }
    // Only the first variable of kPathVariables found is used: a path holding both %TEMP% and
    // %WINDOWS% keeps %WINDOWS% as written.
    const char16_t* chosen = nullptr;
    for (const char16_t* variable : kPathVariables) {
        if (path.find(variable) != std::u16string::npos) {
            chosen = variable;
            break;
        }
    }
    if (chosen == nullptr) {
        return false;
    }
    const auto value = VariableValue(chosen);
    if (!value) {
        return false;
    }
    std::u16string result = path;
    ReplaceAll(result, chosen, *value);

    const size_t first = result.find(u'?');
    if (first != std::u16string::npos) {
        for (size_t i = first; i < result.size() && result[i] == u'?'; ++i) {
            result[i] = FormatW(u"%X", RandomBelow(16))[0];
        }
    }

    for (char16_t& c : result) {
        if (c == u'/') {
            c = u'\\';
        }
    }
    // The search resumes at the same index after each erase, so a run of three or more backslashes
    // also ends as one.
    size_t doubled = 0;
    while ((doubled = result.find(u"\\\\", doubled)) != std::u16string::npos) {
        result.erase(doubled, 1);
    }
    path = std::move(result);
    return true;
}

std::u16string KVariableItem::ReadValue() const {
    RegKey key;
    WinError opened = WinError::FileNotFound;
    // The 64-bit view is tried only when wow64 is 0 on a 64-bit system. A failure there falls back
    // to the 32-bit view, which is the only view tried otherwise.
    if (GetSystemInformation().is64BitSystem && wow64 == 0) {
        opened = RegKey::Open(rootKey, subkey, platform::RegAccess::Read, RegView::Wow64_64, key);
    }
    if (opened != WinError::Success) {
        opened = RegKey::Open(rootKey, subkey, platform::RegAccess::Read, RegView::Wow64_32, key);
    }
    if (opened != WinError::Success) {
        return {};
    }
    // Room for 260 UTF-16 units; size goes in as the capacity and comes back as the number of
    // bytes written.
    std::array<uint8_t, 260 * sizeof(char16_t)> buffer{};
    uint32_t size = buffer.size();
    RegType type = RegType::None;
    if (key.QueryValue(keyname, &type, buffer.data(), &size) != WinError::Success) {
        return {};
    }
    std::u16string value;
    switch (type) {
        case RegType::Sz:
        case RegType::ExpandSz:
        case RegType::MultiSz:  // its first string
            value =
                Utf16LeText({reinterpret_cast<const char*>(buffer.data()), size}, Utf16Nul::Ends);
            break;
        case RegType::Dword: {
            uint32_t number = 0;
            // Assembles the bytes little-endian and prints them signed, so FF FF FF FF gives -1; a
            // shorter value uses only the bytes returned.
            for (uint32_t i = 0; i < 4 && i < size; ++i) {
                number |= static_cast<uint32_t>(buffer[i]) << (8 * i);
            }
            value = FormatW(u"%d", static_cast<int32_t>(number));
            break;
        }
        case RegType::Qword: {
            uint64_t number = 0;
            for (uint32_t i = 0; i < 8 && i < size; ++i) {
                number |= static_cast<uint64_t>(buffer[i]) << (8 * i);
            }
            // Printed signed as well, so values above the signed 64-bit range show as negative.
            value = FormatW(u"%lld", static_cast<long long>(number));
            break;
        }
        default:
            return {};
    }
    // Strips one leading quote, then one trailing quote, then one trailing backslash, in that
    // order: a stored "C:\App\" with its quotes becomes C:\App.
    if (!value.empty() && value.front() == u'"') {
        value.erase(0, 1);
    }
    if (!value.empty() && value.back() == u'"') {
        value.pop_back();
    }
    if (!value.empty() && value.back() == u'\\') {
        value.pop_back();
    }
    return value;
}

// Returns 1 even when no child is usable. An item needs all five attributes, a mode of regfile in
// any letter case and a known root key; wow64 is optional and stays 1 when absent.
int KVariableParser::Parse(const tinyxml2::XMLElement* variable) {
    m_items.clear();
    if (variable == nullptr) {
        return 0;
    }
    for (const auto* element = variable->FirstChildElement("item"); element != nullptr;
         element = element->NextSiblingElement("item")) {
        const char* mode = element->Attribute("mode");
        const char* name = element->Attribute("name");
        const char* mainkey = element->Attribute("mainkey");
        const char* subkey = element->Attribute("subkey");
        const char* keyname = element->Attribute("keyname");
        if (!mode || !name || !mainkey || !subkey || !keyname) {
            continue;
        }
        KVariableItem item;
        item.mode = MachineText(mode);
        const auto root = RootKey(MachineText(mainkey));
        if (!AsciiEqualsIgnoreCase(item.mode, u"regfile") || !root) {
            continue;
        }
        item.name = MachineText(name);
        item.rootKey = *root;
        item.subkey = MachineText(subkey);
        item.keyname = MachineText(keyname);
        if (const char* wow64 = element->Attribute("wow64")) {
            item.wow64 = Wtoi(MachineText(wow64));
        }
        m_items.push_back(std::move(item));
    }
    return 1;
}

// Reads the registry on every call, so the value follows registry changes made after Parse.
int KVariableParser::Lookup(const std::u16string& name, std::u16string& value) const {
    for (const KVariableItem& item : m_items) {
        if (item.name == name) {
            value = item.mode == u"regfile" ? item.ReadValue() : std::u16string();
            return 1;
        }
    }
    return 0;
}

void KInstallConfigMgr::ExpandConfigVariables(std::u16string& path) const {
    if (path.empty()) {
        return;
    }
    // Example: with A read as C:\App, %#A%\bin becomes C:\App\bin, and the next search starts
    // after the old closing % at index 3. An unknown name is left as written and scanning moves
    // past its closing %.
    size_t start = path.find(u"%#");
    while (start != std::u16string::npos) {
        const size_t close = path.find(u'%', start + 2);
        if (close == std::u16string::npos) {
            break;
        }
        const std::u16string name = path.substr(start + 2, close - start - 2);
        std::u16string value;
        // Without a parser, every configuration variable stays as written.
        if (m_variableParser && m_variableParser->Lookup(name, value)) {
            ReplaceAll(path, u"%#" + name + u"%", value);
            if (path.size() > kMaxExpandedChars) {
                break;
            }
        }
        // An index into the text as it was before the replacement.
        start = path.find(u"%#", close + 1);
    }
    // Its result is ignored: a path without a built-in variable keeps its slashes and ? marks as
    // written.
    ExpandPathVariables(path);
}

}  // namespace zeph
