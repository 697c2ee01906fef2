/*
 * Gives the current profile's hives a key-and-value API, plus import and export of .reg text. A
 * key is a list of path components below a hive, resolved against a base path and a view through
 * RedirectPath. Reads take a shared snapshot of the hive's tree from its store. Writes run inside
 * the store's Modify callback, which reports through `changed` whether the hive was altered.
 * RegKey keeps the Registry, hive, resolved path, view and access. Each call finds its node again
 * by that path, so a key removed after opening yields KeyDeleted. Values are raw byte strings,
 * with numbers kept little-endian and strings kept as UTF-16LE.
 */
#include "platform/machine/registry.h"

#include <cstring>

#include "base/ascii.h"
#include "base/strings.h"
#include "platform/machine/profile.h"
#include "platform/machine/reg_text.h"
#include "platform/machine/registry_store.h"

namespace zeph::platform {
namespace {

// HiveName and HiveShortName index this table by the Hive enum's integer value, so its entries
// must stay in the enum's order. ParseHiveName accepts either column, ignoring ASCII case.
constexpr struct {
    Hive hive;
    std::u16string_view longName;
    std::u16string_view shortName;
} kHiveNames[] = {
    {Hive::ClassesRoot, u"HKEY_CLASSES_ROOT", u"HKCR"},
    {Hive::CurrentUser, u"HKEY_CURRENT_USER", u"HKCU"},
    {Hive::LocalMachine, u"HKEY_LOCAL_MACHINE", u"HKLM"},
    {Hive::Users, u"HKEY_USERS", u"HKU"},
};

// Searched linearly in both directions. A type missing from this table prints as REG_UNKNOWN and
// cannot be parsed back from a name.
constexpr struct {
    RegType type;
    const char* name;
} kTypeNames[] = {
    {RegType::None, "REG_NONE"},
    {RegType::Sz, "REG_SZ"},
    {RegType::ExpandSz, "REG_EXPAND_SZ"},
    {RegType::Binary, "REG_BINARY"},
    {RegType::Dword, "REG_DWORD"},
    {RegType::DwordBigEndian, "REG_DWORD_BIG_ENDIAN"},
    {RegType::Link, "REG_LINK"},
    {RegType::MultiSz, "REG_MULTI_SZ"},
    {RegType::ResourceList, "REG_RESOURCE_LIST"},
    {RegType::FullResourceDescriptor, "REG_FULL_RESOURCE_DESCRIPTOR"},
    {RegType::ResourceRequirementsList, "REG_RESOURCE_REQUIREMENTS_LIST"},
    {RegType::Qword, "REG_QWORD"},
};

// Only Write access forbids reading, and only Read access (in CanWrite) forbids writing; any other
// access value, such as All, allows both.
bool CanRead(RegAccess access) {
    return access != RegAccess::Write;
}
bool CanWrite(RegAccess access) {
    return access != RegAccess::Read;
}

// Lays out the low `size` bytes of `value` little-endian and drops the higher bits, so 0x12345678
// with size 4 gives 78 56 34 12.
std::string NumberBytes(uint64_t value, size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// Walks from the last byte to the first so the first byte ends up lowest, undoing NumberBytes: 78
// 56 34 12 gives 0x12345678. Callers pass exactly 4 or 8 bytes, so nothing is shifted out.
uint64_t BytesNumber(std::string_view bytes) {
    uint64_t value = 0;
    for (size_t i = bytes.size(); i-- > 0;) {
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return value;
}

// Builds the full component list as `base` followed by the components of `subKey`, then maps the
// whole list through RedirectPath for the requested view.
WinError Resolve(const Registry& registry, Hive hive, const std::vector<std::u16string>& base,
                 std::u16string_view subKey, RegView view, std::vector<std::u16string>& out) {
    // A sub key must be relative to its base, so a leading backslash is refused before splitting.
    if (!subKey.empty() && subKey.front() == u'\\') {
        return WinError::BadPathname;
    }
    std::vector<std::u16string> parts;
    if (!SplitKeyPath(subKey, parts)) {
        return WinError::BadPathname;
    }
    std::vector<std::u16string> full = base;
    full.insert(full.end(), parts.begin(), parts.end());
    out = RedirectPath(hive, full, view, registry);
    return WinError::Success;
}

// The key `subKey` names below `base`: its resolved path, and the hive's
// current tree holding it. FileNotFound when the key does not exist.
WinError FindAt(const std::shared_ptr<Registry>& registry, Hive hive,
                const std::vector<std::u16string>& base, std::u16string_view subKey, RegView view,
                std::vector<std::u16string>& path, std::shared_ptr<const RegNode>& tree,
                const RegNode*& node) {
    if (const WinError e = Resolve(*registry, hive, base, subKey, view, path);
        e != WinError::Success) {
        return e;
    }
    // The caller keeps `tree` so that `node`, which points into that snapshot, stays valid after
    // this returns.
    if (const WinError e = registry->Store(hive)->Read(tree); e != WinError::Success) {
        return e;
    }
    node = tree->Find(path);
    return node ? WinError::Success : WinError::FileNotFound;
}

WinError OpenAt(const std::shared_ptr<Registry>& registry, Hive hive,
                const std::vector<std::u16string>& base, std::u16string_view subKey, RegView view,
                std::vector<std::u16string>& path) {
    std::shared_ptr<const RegNode> tree;
    const RegNode* node = nullptr;
    return FindAt(registry, hive, base, subKey, view, path, tree, node);
}

// Reports through `disposition` whether the key already existed; on any error `path` may be filled
// but no key is created.
WinError CreateAt(const std::shared_ptr<Registry>& registry, Hive hive,
                  const std::vector<std::u16string>& base, std::u16string_view subKey, RegView view,
                  std::vector<std::u16string>& path, RegDisposition* disposition) {
    // Opening an existing key needs no write and no lock.
    std::shared_ptr<const RegNode> tree;
    const RegNode* node = nullptr;
    // This first lookup takes no lock, so an existing key returns without touching the store's
    // write path.
    const WinError found = FindAt(registry, hive, base, subKey, view, path, tree, node);
    if (found == WinError::Success) {
        if (disposition) {
            *disposition = RegDisposition::OpenedExistingKey;
        }
        return WinError::Success;
    }
    // Only a missing key goes on to creation; a bad path or a failed read is passed straight back.
    if (found != WinError::FileNotFound) {
        return found;
    }
    bool createdAny = false;
    // Another writer may create the key between the lookup and this Modify. In that case
    // FindOrCreate creates nothing, the hive is left unwritten and the disposition says
    // OpenedExistingKey.
    const WinError result = registry->Store(hive)->Modify([&](RegNode& root, bool& changed) {
        root.FindOrCreate(path, createdAny);
        changed = createdAny;
        return WinError::Success;
    });
    if (result == WinError::Success && disposition) {
        *disposition =
            createdAny ? RegDisposition::CreatedNewKey : RegDisposition::OpenedExistingKey;
    }
    return result;
}

// Deletes the key `subKey` names below `base`, in `view`.
WinError DeleteAt(const std::shared_ptr<Registry>& registry, Hive hive,
                  const std::vector<std::u16string>& base, std::u16string_view subKey, RegView view,
                  DeleteMode mode) {
    // The path is resolved outside the lock, but the key is looked up inside Modify so the check
    // runs against the tree being changed.
    std::vector<std::u16string> path;
    if (const WinError e = Resolve(*registry, hive, base, subKey, view, path);
        e != WinError::Success) {
        return e;
    }
    return registry->Store(hive)->Modify([&](RegNode& root, bool& changed) {
        if (path.empty()) {
            return WinError::AccessDenied;  // a hive's root cannot go
        }
        std::vector<std::u16string> parentPath(path.begin(), path.end() - 1);
        RegNode* parent = root.Find(parentPath);
        const RegNode* node = parent ? parent->Child(path.back()) : nullptr;
        if (node == nullptr) {
            return WinError::FileNotFound;
        }
        // KeyOnly deletes only a key without sub keys; values alone do not block it. Tree mode
        // drops the whole subtree in one erase.
        if (mode == DeleteMode::KeyOnly && !node->children.empty()) {
            return WinError::AccessDenied;
        }
        parent->children.erase(parent->children.find(path.back()));
        changed = true;
        return WinError::Success;
    });
}

}  // namespace

std::optional<Hive> ParseHiveName(std::u16string_view name) {
    for (const auto& entry : kHiveNames) {
        if (AsciiEqualsIgnoreCase(name, entry.longName) ||
            AsciiEqualsIgnoreCase(name, entry.shortName)) {
            return entry.hive;
        }
    }
    return std::nullopt;
}

std::u16string HiveName(Hive hive) {
    // Relies on kHiveNames being in enum order; see the table.
    return std::u16string(kHiveNames[static_cast<int>(hive)].longName);
}

std::u16string HiveShortName(Hive hive) {
    return std::u16string(kHiveNames[static_cast<int>(hive)].shortName);
}

// Appends a UTF-16 NUL as two zero bytes, so u"ab" becomes 61 00 62 00 00 00, six bytes.
std::string RegSzData(std::u16string_view text) {
    std::string bytes = Utf16LeBytes(text);
    bytes.append(2, '\0');
    return bytes;
}

const char* RegTypeName(RegType type) {
    for (const auto& entry : kTypeNames) {
        if (entry.type == type) {
            return entry.name;
        }
    }
    return "REG_UNKNOWN";
}

std::optional<RegType> ParseRegTypeName(std::string_view name) {
    for (const auto& entry : kTypeNames) {
        if (AsciiEqualsIgnoreCase(name, entry.name)) {
            return entry.type;
        }
    }
    return std::nullopt;
}

RegKey::RegKey() = default;
RegKey::~RegKey() = default;
RegKey::RegKey(RegKey&&) noexcept = default;
RegKey& RegKey::operator=(RegKey&&) noexcept = default;

// A RegKey counts as open while it holds a registry, so clearing it makes later calls return
// InvalidHandle.
void RegKey::Close() {
    m_registry.reset();
    m_path.clear();
}

void RegKey::Assign(std::shared_ptr<Registry> registry, Hive hive, std::vector<std::u16string> path,
                    RegView view, RegAccess access) {
    m_registry = std::move(registry);
    m_hive = hive;
    m_path = std::move(path);
    m_view = view;
    m_access = access;
}

// `out` is closed first so that it is left closed when the open fails. The handle then keeps the
// registry of the profile current at this moment.
WinError RegKey::Open(Hive hive, std::u16string_view subKey, RegAccess access, RegView view,
                      RegKey& out) {
    out.Close();
    auto registry = CurrentProfile()->Hives();
    std::vector<std::u16string> path;
    const WinError e = OpenAt(registry, hive, {}, subKey, view, path);
    if (e == WinError::Success) {
        out.Assign(std::move(registry), hive, std::move(path), view, access);
    }
    return e;
}

// A created key is always given All access, unlike Open, which takes the requested access.
WinError RegKey::Create(Hive hive, std::u16string_view subKey, RegView view, RegKey& out,
                        RegDisposition* disposition) {
    out.Close();
    auto registry = CurrentProfile()->Hives();
    std::vector<std::u16string> path;
    const WinError e = CreateAt(registry, hive, {}, subKey, view, path, disposition);
    if (e == WinError::Success) {
        out.Assign(std::move(registry), hive, std::move(path), view, RegAccess::All);
    }
    return e;
}

// The sub key is resolved below this key's path, using this handle's registry and view rather than
// the current profile.
WinError RegKey::OpenSubKey(std::u16string_view subKey, RegAccess access, RegKey& out) const {
    if (!IsOpen()) {
        return WinError::InvalidHandle;
    }
    std::vector<std::u16string> path;
    auto registry = m_registry;
    const WinError e = OpenAt(registry, m_hive, m_path, subKey, m_view, path);
    if (e == WinError::Success) {
        out.Assign(std::move(registry), m_hive, std::move(path), m_view, access);
    }
    return e;
}

WinError RegKey::CreateSubKey(std::u16string_view subKey, RegKey& out,
                              RegDisposition* disposition) const {
    if (!IsOpen()) {
        return WinError::InvalidHandle;
    }
    std::vector<std::u16string> path;
    auto registry = m_registry;
    const WinError e = CreateAt(registry, m_hive, m_path, subKey, m_view, path, disposition);
    if (e == WinError::Success) {
        out.Assign(std::move(registry), m_hive, std::move(path), m_view, RegAccess::All);
    }
    return e;
}

// Checks that the handle is open and may read, takes a fresh snapshot and finds the key's path in
// it. A handle whose key has since been removed gets KeyDeleted.
WinError RegKey::ReadNode(std::shared_ptr<const RegNode>& tree, const RegNode*& node) const {
    if (!IsOpen()) {
        return WinError::InvalidHandle;
    }
    if (!CanRead(m_access)) {
        return WinError::AccessDenied;
    }
    if (const WinError e = m_registry->Store(m_hive)->Read(tree); e != WinError::Success) {
        return e;
    }
    node = tree->Find(m_path);
    if (node == nullptr) {
        return WinError::KeyDeleted;
    }
    return WinError::Success;
}

WinError RegKey::GetValue(std::u16string_view name, RegValueEntry& out) const {
    std::shared_ptr<const RegNode> tree;
    const RegNode* node = nullptr;
    if (const WinError e = ReadNode(tree, node); e != WinError::Success) {
        return e;
    }
    const RegValueEntry* value = node->FindValue(name);
    if (value == nullptr) {
        return WinError::FileNotFound;
    }
    out = *value;
    return WinError::Success;
}

// Follows the Win32 buffer protocol: data without a size is invalid; a size without data reports
// the needed length; a buffer too small returns MoreData with the needed length. For a 6-byte
// value and *dataSize of 4, the result is MoreData and *dataSize becomes 6.
WinError RegKey::QueryValue(std::u16string_view name, RegType* type, void* data,
                            uint32_t* dataSize) const {
    if (data != nullptr && dataSize == nullptr) {
        return WinError::InvalidParameter;
    }
    RegValueEntry value;
    if (const WinError e = GetValue(name, value); e != WinError::Success) {
        return e;
    }
    if (type) {
        *type = value.type;
    }
    const auto needed = static_cast<uint32_t>(value.data.size());
    // With no size pointer only the type is reported, even if `data` is null as well.
    if (dataSize == nullptr) {
        return WinError::Success;
    }
    if (data == nullptr) {
        *dataSize = needed;
        return WinError::Success;
    }
    if (*dataSize < needed) {
        *dataSize = needed;
        return WinError::MoreData;
    }
    if (needed > 0) {
        std::memcpy(data, value.data.data(), needed);
    }
    *dataSize = needed;
    return WinError::Success;
}

// Values of any type other than REG_SZ and REG_EXPAND_SZ read as nullopt, the same as a missing
// value.
std::optional<std::u16string> RegKey::ReadString(std::u16string_view name) const {
    RegValueEntry value;
    if (GetValue(name, value) != WinError::Success ||
        (value.type != RegType::Sz && value.type != RegType::ExpandSz)) {
        return std::nullopt;
    }
    return Utf16LeText(value.data, Utf16Nul::Ends);
}

// Requires the exact 4-byte length, so a malformed DWORD reads as absent rather than truncated.
std::optional<uint32_t> RegKey::ReadDword(std::u16string_view name) const {
    RegValueEntry value;
    if (GetValue(name, value) != WinError::Success || value.type != RegType::Dword ||
        value.data.size() != 4) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(BytesNumber(value.data));
}

std::optional<uint64_t> RegKey::ReadQword(std::u16string_view name) const {
    RegValueEntry value;
    if (GetValue(name, value) != WinError::Success || value.type != RegType::Qword ||
        value.data.size() != 8) {
        return std::nullopt;
    }
    return BytesNumber(value.data);
}

// Splits the UTF-16 text at each NUL and stops at the first empty string. "a\0b\0\0" gives {"a",
// "b"}, and a last string lacking its NUL is still taken.
std::optional<std::vector<std::u16string>> RegKey::ReadMultiString(std::u16string_view name) const {
    RegValueEntry value;
    if (GetValue(name, value) != WinError::Success || value.type != RegType::MultiSz) {
        return std::nullopt;
    }
    const std::u16string text = Utf16LeText(value.data);
    std::vector<std::u16string> strings;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(u'\0', pos);
        if (end == std::u16string::npos) {
            end = text.size();
        }
        if (end == pos) {
            break;  // the empty string ends the list
        }
        strings.emplace_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return strings;
}

// Returns the raw bytes of a value of any type; only a missing value or a failed read gives
// nullopt.
std::optional<std::string> RegKey::ReadBinary(std::u16string_view name) const {
    RegValueEntry value;
    if (GetValue(name, value) != WinError::Success) {
        return std::nullopt;
    }
    return value.data;
}

WinError RegKey::CheckWrite() const {
    if (!IsOpen()) {
        return WinError::InvalidHandle;
    }
    return CanWrite(m_access) ? WinError::Success : WinError::AccessDenied;
}

// Finds the key's node again inside the locked Modify and hands it to `change`. A key removed
// since opening gives KeyDeleted, and `change` decides through `changed` whether the hive is
// written.
WinError RegKey::ModifyNode(const std::function<WinError(RegNode& node, bool& changed)>& change) {
    return m_registry->Store(m_hive)->Modify([&](RegNode& root, bool& changed) {
        RegNode* node = root.Find(m_path);
        if (node == nullptr) {
            return WinError::KeyDeleted;
        }
        return change(*node, changed);
    });
}

WinError RegKey::SetValue(std::u16string_view name, RegType type, std::string_view data) {
    if (const WinError e = CheckWrite(); e != WinError::Success) {
        return e;
    }
    // A name the hive file cannot hold would come back changed.
    if (name.size() > 16383 || !IsWholeUtf16(name)) {
        return WinError::InvalidParameter;
    }
    return ModifyNode([&](RegNode& node, bool& changed) {
        // Setting what is stored already leaves the hive file alone: start-up
        // sets the same values on every run, and each write is an fsync.
        const RegValueEntry* stored = node.FindValue(name);
        if (stored == nullptr || stored->type != type || stored->data != data) {
            node.SetValue(name, type, data);
            changed = true;
        }
        return WinError::Success;
    });
}

WinError RegKey::SetString(std::u16string_view name, std::u16string_view value, RegType type) {
    return SetValue(name, type, RegSzData(value));
}

WinError RegKey::SetDword(std::u16string_view name, uint32_t value) {
    return SetValue(name, RegType::Dword, NumberBytes(value, 4));
}

WinError RegKey::SetQword(std::u16string_view name, uint64_t value) {
    return SetValue(name, RegType::Qword, NumberBytes(value, 8));
}

// Each string is ended by a NUL and one more NUL ends the list, so {"a", "b"} becomes "a\0b\0\0".
// An empty list stores a single NUL.
WinError RegKey::SetMultiString(std::u16string_view name,
                                const std::vector<std::u16string>& values) {
    std::u16string text;
    for (const auto& value : values) {
        text += value;
        text.push_back(u'\0');
    }
    text.push_back(u'\0');
    return SetValue(name, RegType::MultiSz, Utf16LeBytes(text));
}

WinError RegKey::SetBinary(std::u16string_view name, std::string_view bytes) {
    return SetValue(name, RegType::Binary, bytes);
}

// Removing a value that is absent gives FileNotFound and leaves the hive file unwritten.
WinError RegKey::DeleteValue(std::u16string_view name) {
    if (const WinError e = CheckWrite(); e != WinError::Success) {
        return e;
    }
    return ModifyNode([&](RegNode& node, bool& changed) {
        changed = node.RemoveValue(name);
        return changed ? WinError::Success : WinError::FileNotFound;
    });
}

WinError RegKey::DeleteSubKey(std::u16string_view subKey) {
    if (!IsOpen()) {
        return WinError::InvalidHandle;
    }
    // An empty name would target this key itself, which DeleteSubKey does not do.
    if (subKey.empty()) {
        return WinError::InvalidParameter;
    }
    return DeleteAt(m_registry, m_hive, m_path, subKey, m_view, DeleteMode::KeyOnly);
}

WinError RegKey::DeleteSubKeyTree(std::u16string_view subKey) {
    if (subKey.empty()) {
        // RegDeleteTree(key, NULL): everything below the key, the key stays.
        if (const WinError e = CheckWrite(); e != WinError::Success) {
            return e;
        }
        return ModifyNode([&](RegNode& node, bool& changed) {
            // The hive is rewritten only if the key actually had values or sub keys.
            changed = !node.values.empty() || !node.children.empty();
            node.values.clear();
            node.children.clear();
            return WinError::Success;
        });
    }
    if (!IsOpen()) {
        return WinError::InvalidHandle;
    }
    return DeleteAt(m_registry, m_hive, m_path, subKey, m_view, DeleteMode::Tree);
}

WinError RegKey::EnumSubKeys(std::vector<std::u16string>& names) const {
    names.clear();
    std::shared_ptr<const RegNode> tree;
    const RegNode* node = nullptr;
    if (const WinError e = ReadNode(tree, node); e != WinError::Success) {
        return e;
    }
    // Names come from the nodes' stored names, so callers see them in the case they were created
    // with.
    for (const auto& [key, child] : node->children) {
        names.push_back(child->name);
    }
    return WinError::Success;
}

WinError RegKey::EnumValues(std::vector<RegValueEntry>& values) const {
    values.clear();
    std::shared_ptr<const RegNode> tree;
    const RegNode* node = nullptr;
    if (const WinError e = ReadNode(tree, node); e != WinError::Success) {
        return e;
    }
    values = node->values;
    return WinError::Success;
}

// Joins the resolved components with backslashes, so after redirection the result can differ from
// the path the caller passed.
std::u16string RegKey::Path() const {
    std::u16string path;
    for (const auto& part : m_path) {
        if (!path.empty()) {
            path += u'\\';
        }
        path += part;
    }
    return path;
}

WinError DeleteKey(Hive hive, std::u16string_view subKey, RegView view, DeleteMode mode) {
    return DeleteAt(CurrentProfile()->Hives(), hive, {}, subKey, view, mode);
}

// The whole text is parsed before anything is applied, so malformed text changes no hive and
// `error` names the line.
WinError ImportRegText(std::string_view bytes, RegView view, std::string& error) {
    std::vector<RegTextKey> keys;
    RegTextError parseError;
    if (!ParseRegText(bytes, keys, parseError)) {
        error = "line " + std::to_string(parseError.line) + ": " + parseError.message;
        return WinError::InvalidData;
    }
    auto registry = CurrentProfile()->Hives();
    // Each hive gets a single Modify that covers every key of that hive. A failure stops the
    // import, but hives earlier in this order keep their changes.
    for (Hive hive : {Hive::ClassesRoot, Hive::CurrentUser, Hive::LocalMachine, Hive::Users}) {
        bool any = false;
        for (const auto& key : keys) {
            any = any || key.hive == hive;
        }
        if (!any) {
            continue;
        }
        const WinError result = registry->Store(hive)->Modify([&](RegNode& root, bool& changed) {
            for (const auto& key : keys) {
                if (key.hive != hive) {
                    continue;
                }
                std::vector<std::u16string> parts;
                SplitKeyPath(key.path, parts);
                const std::vector<std::u16string> path = RedirectPath(hive, parts, view, *registry);
                if (key.remove) {
                    // A removal that names the hive root itself is skipped rather than refused.
                    if (path.empty()) {
                        continue;
                    }
                    std::vector<std::u16string> parentPath(path.begin(), path.end() - 1);
                    if (RegNode* parent = root.Find(parentPath)) {
                        if (auto it = parent->children.find(path.back());
                            it != parent->children.end()) {
                            parent->children.erase(it);
                            changed = true;
                        }
                    }
                    continue;
                }
                bool created = false;
                RegNode* node = root.FindOrCreate(path, created);
                changed = changed || created;
                for (const auto& value : key.values) {
                    if (value.remove) {
                        // RemoveValue is called before the || so it runs even when `changed` is
                        // already true.
                        changed = node->RemoveValue(value.name) || changed;
                    } else {
                        // Setting a value always marks the hive changed, even when the same data
                        // is stored already, unlike RegKey::SetValue.
                        node->SetValue(value.name, value.type, value.data);
                        changed = true;
                    }
                }
            }
            return WinError::Success;
        });
        if (result != WinError::Success) {
            error = U8(HiveName(hive)) + ": " + WinErrorMessage(result);
            // For a corrupt hive, the store's own description replaces the generic message.
            if (result == WinError::RegistryCorrupt) {
                error = registry->Store(hive)->Problem();
            }
            return result;
        }
    }
    return WinError::Success;
}

namespace {

// Writes depth-first: the key's header, then its values, then each child below it. `path` is
// relative to the hive and is empty for the hive root.
void ExportNode(RegTextWriter& writer, Hive hive, const RegNode& node, const std::u16string& path) {
    writer.Key(hive, path);
    for (const auto& value : node.values) {
        writer.Value(value.name, value.type, value.data);
    }
    for (const auto& [key, child] : node.children) {
        ExportNode(writer, hive, *child, path.empty() ? child->name : path + u"\\" + child->name);
    }
}

}  // namespace

WinError ExportRegText(Hive hive, std::u16string_view subKey, RegView view, std::string& out) {
    std::vector<std::u16string> path;
    std::shared_ptr<const RegNode> tree;
    const RegNode* node = nullptr;
    if (const WinError e =
            FindAt(CurrentProfile()->Hives(), hive, {}, subKey, view, path, tree, node);
        e != WinError::Success) {
        return e;
    }
    // Names in the stored case.
    std::u16string display;
    // FindAt has just found `node` along this same path in `tree`, so every Child call here finds
    // its part. The stored names make the export show the case a key was created with, not the
    // case the caller typed.
    const RegNode* walk = tree.get();
    for (const auto& part : path) {
        walk = walk->Child(part);
        if (!display.empty()) {
            display += u'\\';
        }
        display += walk->name;
    }
    RegTextWriter writer;
    ExportNode(writer, hive, *node, display);
    out = writer.Text();
    return WinError::Success;
}

// Returns the store's problem text for the hive, the same text ImportRegText reports when a hive
// is corrupt.
std::string HiveProblem(Hive hive) {
    return CurrentProfile()->Hives()->Store(hive)->Problem();
}

}  // namespace zeph::platform
