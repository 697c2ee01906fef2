/*
 * Keeps each hive as a tree of RegNode keys loaded from its .reg file, writes it back, and maps
 * key paths of the 32-bit view to their Wow6432Node places. HiveStore::Read hands out the cached
 * root, whose keys and values are not edited once published. Modify takes the mutex and the lock
 * file, reloads the file if its identity moved, runs the change on NewVersion of the root, and
 * writes the result through WriteTreeKeepingText before publishing it. Along the changed path
 * MutableChild copies every key an older version still shares, so readers keep a consistent
 * snapshot and unchanged keys reuse their kept text.
 */
#include "platform/machine/registry_store.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "base/ascii.h"
#include "base/strings.h"
#include "platform/machine/host_io.h"
#include "platform/machine/reg_text.h"

namespace zeph::platform {

// The children map orders names with AsciiLessIgnoreCase, so "Software" finds a key created as
// "SOFTWARE"; null when there is no such child.
const RegNode* RegNode::Child(std::u16string_view childName) const {
    const auto it = children.find(childName);
    return it == children.end() ? nullptr : it->second.get();
}

// Walks one component at a time: an empty path gives this key itself, and the first missing
// component gives null.
const RegNode* RegNode::Find(const std::vector<std::u16string>& path) const {
    const RegNode* node = this;
    for (const auto& part : path) {
        node = node->Child(part);
        if (node == nullptr) {
            return nullptr;
        }
    }
    return node;
}

RegNode* RegNode::MutableChild(std::u16string_view childName) {
    const auto it = children.find(childName);
    if (it == children.end()) {
        return nullptr;
    }
    // Only this tree holds a key whose count is one: no reader can reach it.
    if (it->second.use_count() > 1) {
        // The copy is shallow: its children map copies the shared_ptrs, so the grandchildren stay
        // shared until a later MutableChild reaches them.
        it->second = std::make_shared<RegNode>(*it->second);
    }
    // The kept text is dropped even when the key is only looked up and not copied, so every key on
    // a mutable path is formatted again on the next write.
    it->second->textValid = false;
    return it->second.get();
}

// Unlike the const Find, this unshares every key on the path through MutableChild. The root itself
// is not copied, which is why the caller must own it, as with a root from NewVersion.
RegNode* RegNode::Find(const std::vector<std::u16string>& path) {
    RegNode* node = this;
    for (const auto& part : path) {
        node = node->MutableChild(part);
        if (node == nullptr) {
            return nullptr;
        }
    }
    return node;
}

// Missing components are added with the spelling given in `path`, while existing ones keep theirs.
// `created` is overwritten at each step, so it reflects only the last component: with "a" present,
// "a\b" gives true when b is new and false when it exists. An empty path returns this key with
// created false.
RegNode* RegNode::FindOrCreate(const std::vector<std::u16string>& path, bool& created) {
    created = false;
    RegNode* node = this;
    for (const auto& part : path) {
        RegNode* child = node->MutableChild(part);
        if (child == nullptr) {
            auto fresh = std::make_shared<RegNode>();
            fresh->name = part;
            child = fresh.get();
            node->children.emplace(part, std::move(fresh));
            created = true;
        } else {
            created = false;
        }
        node = child;
    }
    return node;
}

// Linear search in creation order with ASCII-case-insensitive names. SetValue updates a match
// instead of adding a second entry, so the first match found is the one to use.
RegValueEntry* RegNode::FindValue(std::u16string_view valueName) {
    for (auto& value : values) {
        if (AsciiEqualsIgnoreCase(value.name, valueName)) {
            return &value;
        }
    }
    return nullptr;
}

// The non-const search does not change the key, so casting away const here only reuses it.
const RegValueEntry* RegNode::FindValue(std::u16string_view valueName) const {
    return const_cast<RegNode*>(this)->FindValue(valueName);
}

// An existing value keeps its place in the order and the case of its name; only its type and data
// change. A new name goes to the end.
void RegNode::SetValue(std::u16string_view valueName, RegType type, std::string_view data) {
    if (RegValueEntry* existing = FindValue(valueName)) {
        existing->type = type;
        existing->data = std::string(data);
        return;
    }
    values.push_back({std::u16string(valueName), type, std::string(data)});
}

bool RegNode::RemoveValue(std::u16string_view valueName) {
    RegValueEntry* value = FindValue(valueName);
    if (value == nullptr) {
        return false;
    }
    // The index comes from the pointer's offset in the vector; the later values shift down and
    // keep their order.
    values.erase(values.begin() + (value - values.data()));
    return true;
}

// Copies only the root: the copy's children map holds the same shared_ptrs, so every child has a
// use count above one until MutableChild replaces it on a changed path.
std::shared_ptr<RegNode> RegNode::NewVersion() const {
    auto copy = std::make_shared<RegNode>(*this);
    copy->textValid = false;
    return copy;
}

// Example: "a\b\" loses its trailing backslash, then pos 0 finds "a" ending at 1 and pos 2 finds
// "b" ending at 3; pos becomes 4 and the loop stops. "" and "\" give no components and true,
// meaning the root. "\a", and "a" and "b" joined by two backslashes, both fail on an empty
// component. The 255 limit counts UTF-16 code units.
bool SplitKeyPath(std::u16string_view path, std::vector<std::u16string>& out) {
    out.clear();
    if (!path.empty() && path.back() == u'\\') {
        path.remove_suffix(1);
    }
    if (path.empty()) {
        return true;
    }
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t end = path.find(u'\\', pos);
        if (end == std::u16string_view::npos) {
            end = path.size();
        }
        if (end == pos || end - pos > 255 || !IsWholeUtf16(path.substr(pos, end - pos))) {
            out.clear();
            return false;
        }
        out.emplace_back(path.substr(pos, end - pos));
        pos = end + 1;
    }
    return true;
}

std::string HiveFileName(Hive hive) {
    return U8(HiveShortName(hive)) + ".reg";
}

// A malformed text reports the parser's line, and a key of another hive or a removal reports the
// line of that key or value. A key listed twice merges into one node, and a value named again
// overwrites the earlier one through SetValue. On failure `root` keeps the keys that came before
// the bad one.
bool BuildTree(std::string_view bytes, Hive hive, RegNode& root, int& line, std::string& message) {
    std::vector<RegTextKey> keys;
    RegTextError error;
    if (!ParseRegText(bytes, keys, error)) {
        line = error.line;
        message = error.message;
        return false;
    }
    for (const auto& key : keys) {
        line = key.line;
        if (key.hive != hive) {
            message =
                "a key of " + U8(HiveName(key.hive)) + " in the hive file of " + U8(HiveName(hive));
            return false;
        }
        if (key.remove) {
            message = "a hive file cannot remove keys";
            return false;
        }
        std::vector<std::u16string> path;
        SplitKeyPath(key.path, path);
        bool created = false;
        RegNode* node = root.FindOrCreate(path, created);
        for (const auto& value : key.values) {
            if (value.remove) {
                line = value.line;
                message = "a hive file cannot remove values";
                return false;
            }
            node->SetValue(value.name, value.type, value.data);
        }
    }
    return true;
}

namespace {

void WriteKey(RegTextWriter& writer, Hive hive, const RegNode& node, const std::u16string& path);

// Children come in the map's case-insensitive order. A child of the root is written as its bare
// name, and deeper ones as the parent path, a backslash, then the name.
void WriteSubkeys(RegTextWriter& writer, Hive hive, const RegNode& node,
                  const std::u16string& path) {
    for (const auto& [key, child] : node.children) {
        WriteKey(writer, hive, *child, path.empty() ? child->name : path + u"\\" + child->name);
    }
}

// Depth first: the key's header, its values in creation order, then its subkeys. AppendKeptText
// follows the same order.
void WriteKey(RegTextWriter& writer, Hive hive, const RegNode& node, const std::u16string& path) {
    writer.Key(hive, path);
    for (const auto& value : node.values) {
        writer.Value(value.name, value.type, value.data);
    }
    WriteSubkeys(writer, hive, node, path);
}

}  // namespace

std::string WriteTree(Hive hive, const RegNode& root) {
    RegTextWriter writer;
    // The hive's own line only when the hive itself holds values.
    if (root.values.empty()) {
        WriteSubkeys(writer, hive, root, u"");
    } else {
        WriteKey(writer, hive, root, u"");
    }
    return writer.Text();
}

namespace {

// Appends the key's text and its subkeys' in the order WriteTree uses,
// formatting a key only when its kept text was dropped.
void AppendKeptText(std::string& out, Hive hive, const RegNode& node, const std::u16string& path,
                    bool withOwnLines) {
    // Nodes arrive as const references, but their text and textValid fields are mutable. A node
    // can belong to several tree versions at once, so the store's lock keeps two writers from
    // filling the same fields together.
    if (withOwnLines) {
        if (!node.textValid) {
            RegTextWriter writer;
            // A fresh writer may already hold leading text; `start` marks its length so that only
            // this key's header and values are kept.
            const size_t start = writer.Text().size();
            writer.Key(hive, path);
            for (const auto& value : node.values) {
                writer.Value(value.name, value.type, value.data);
            }
            node.text = writer.Text().substr(start);
            node.textValid = true;
        }
        out += node.text;
    }
    // Keys below the root always get their own lines; only the root's lines are optional, matching
    // WriteTree.
    for (const auto& [key, child] : node.children) {
        AppendKeptText(out, hive, *child, path.empty() ? child->name : path + u"\\" + child->name,
                       true);
    }
}

// An estimate for reserve: the exact size of any kept text, plus 256 bytes for each key still to
// be formatted. A root with no kept text and two kept children of 100 and 50 bytes gives 256 + 150
// = 406.
size_t KeptSize(const RegNode& node) {
    size_t size = node.textValid ? node.text.size() : 256;
    for (const auto& [key, child] : node.children) {
        size += KeptSize(*child);
    }
    return size;
}

}  // namespace

// Starts with the text a fresh writer holds before any key, then appends the keys. The root's own
// lines appear only when it has values, as in WriteTree.
std::string WriteTreeKeepingText(Hive hive, const RegNode& root) {
    std::string out = RegTextWriter().Text();
    out.reserve(out.size() + KeptSize(root));
    AppendKeptText(out, hive, root, u"", !root.values.empty());
    return out;
}

HiveStore::HiveStore(Hive hive, std::string path) : m_hive(hive), m_path(std::move(path)) {}

// A file that cannot be stat'ed counts as missing, with all fields at their defaults, so two
// missing-file identities compare equal. The modification time is folded into nanoseconds: seconds
// times 1000000000 plus the nanosecond part.
HiveStore::Identity HiveStore::CurrentIdentity() const {
    Identity id;
    struct stat st {};
    if (::stat(m_path.c_str(), &st) == 0) {
        id.exists = true;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
        id.size = st.st_size;
        id.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    return id;
}

// The stat comes before the read. If the file is replaced in between, the recorded identity is the
// old one, so the next call sees a difference and loads again.
WinError HiveStore::LoadLocked() {
    const Identity id = CurrentIdentity();
    // On a cache hit, a damaged file stays cached as a null tree and keeps failing without being
    // parsed again until its identity changes.
    if (m_loaded && id == m_identity) {
        return m_tree ? WinError::Success : WinError::RegistryCorrupt;
    }
    auto root = std::make_shared<RegNode>();
    // A missing hive file is an empty hive, not an error.
    if (id.exists) {
        std::string bytes;
        if (const int err = ReadHostFile(m_path, bytes); err != 0) {
            // A read failure leaves the cache as it was, so the next call tries again.
            return err == EACCES ? WinError::AccessDenied : WinError::RegistryIoFailed;
        }
        int line = 0;
        std::string message;
        if (!BuildTree(bytes, m_hive, *root, line, message)) {
            // Recording the identity with a null tree keeps the damaged file from being parsed on
            // every call. The note goes to stderr at most once per store.
            m_loaded = true;
            m_identity = id;
            m_tree = nullptr;
            m_problem = m_path + ":" + std::to_string(line) + ": " + message;
            if (!m_problemReported) {
                m_problemReported = true;
                std::fprintf(stderr,
                             "zephsetup: %s (the hive is left as it is; registry calls on it "
                             "fail until it is mended)\n",
                             m_problem.c_str());
            }
            return WinError::RegistryCorrupt;
        }
    }
    m_problem.clear();
    m_loaded = true;
    m_identity = id;
    m_tree = std::move(root);
    return WinError::Success;
}

// On failure `out` is whatever the cache holds: null for a damaged file, or the tree from an
// earlier load after an I/O error. The keys and values of the tree handed out are not edited
// afterwards, so it stays usable after later writes.
WinError HiveStore::Read(std::shared_ptr<const RegNode>& out) {
    std::lock_guard lock(m_mutex);
    const WinError result = LoadLocked();
    out = m_tree;
    return result;
}

WinError HiveStore::Modify(const std::function<WinError(RegNode& root, bool& changed)>& change) {
    std::lock_guard lock(m_mutex);
    // The folder is created first so that the lock file beside the hive file can be made on a
    // first write.
    const size_t slash = m_path.find_last_of('/');
    if (slash != std::string::npos) {
        MakeHostDirs(m_path.substr(0, slash));
    }
    // The mutex orders the threads of this process and the lock file orders processes. Reloading
    // after taking the lock picks up whatever another process wrote.
    HostFileLock fileLock(m_path + ".lock");
    if (fileLock.Error() != 0) {
        return fileLock.Error() == EACCES || fileLock.Error() == EROFS ? WinError::AccessDenied
                                                                       : WinError::RegistryIoFailed;
    }
    if (const WinError loaded = LoadLocked(); loaded != WinError::Success) {
        return loaded;
    }
    // LoadLocked succeeds only with a tree, so m_tree is non-null here. A change that fails or
    // changes nothing drops the copy and leaves both the file and the cache untouched.
    std::shared_ptr<RegNode> copy = m_tree->NewVersion();
    bool changed = false;
    const WinError result = change(*copy, changed);
    if (result != WinError::Success || !changed) {
        return result;
    }
    const std::string text = WriteTreeKeepingText(m_hive, *copy);
    if (const int err = ReplaceHostFile(m_path, text); err != 0) {
        return err == EACCES || err == EROFS ? WinError::AccessDenied : WinError::RegistryIoFailed;
    }
    // Taking the identity of the file just written keeps the next Read from parsing it again.
    m_identity = CurrentIdentity();
    m_tree = std::move(copy);
    return WinError::Success;
}

// Loads first so the answer reflects the file as it is now; the load's result itself is not
// needed.
std::string HiveStore::Problem() {
    std::lock_guard lock(m_mutex);
    LoadLocked();
    return m_problem;
}

// Stores are indexed by the Hive value, 0 to 3, and each store's file sits in registryDir under
// its HiveFileName.
Registry::Registry(const std::string& registryDir, RegistryProcess process, RegistryWidth width)
    : m_wow64Process(process == RegistryProcess::Wow64), m_is64Bit(width == RegistryWidth::Bits64) {
    for (Hive hive : {Hive::ClassesRoot, Hive::CurrentUser, Hive::LocalMachine, Hive::Users}) {
        m_stores[static_cast<int>(hive)] =
            std::make_shared<HiveStore>(hive, registryDir + "/" + HiveFileName(hive));
    }
}

std::shared_ptr<HiveStore> Registry::Store(Hive hive) const {
    return m_stores[static_cast<int>(hive)];
}

namespace {

bool Is(const std::u16string& a, std::u16string_view b) {
    return AsciiEqualsIgnoreCase(a, b);
}

// Keys below HKLM\SOFTWARE that both views share (WOW64 does not redirect
// them): the font tables, the profile list, time zones and policies.
constexpr std::u16string_view kSharedSoftwareKeys[][4] = {
    {u"Microsoft", u"Windows NT", u"CurrentVersion", u"Fonts"},
    {u"Microsoft", u"Windows NT", u"CurrentVersion", u"FontSubstitutes"},
    {u"Microsoft", u"Windows NT", u"CurrentVersion", u"FontLink"},
    {u"Microsoft", u"Windows NT", u"CurrentVersion", u"ProfileList"},
    {u"Microsoft", u"Windows NT", u"CurrentVersion", u"Time Zones"},
    {u"Microsoft", u"Windows", u"CurrentVersion", u"Policies"},
    {u"Policies", u"", u"", u""},
};

// Compares path[i + 1] with shared[i] because path[0] is SOFTWARE. An empty string ends a shorter
// entry, and a prefix match is enough, so SOFTWARE\Policies\X is shared while
// SOFTWARE\Microsoft\Windows NT\CurrentVersion alone is not.
bool IsSharedSoftwareKey(const std::vector<std::u16string>& path) {
    for (const auto& shared : kSharedSoftwareKeys) {
        size_t i = 0;
        bool match = true;
        for (; i < 4 && !shared[i].empty(); ++i) {
            if (i + 1 >= path.size() || !Is(path[i + 1], shared[i])) {
                match = false;
                break;
            }
        }
        if (match) {
            return true;
        }
    }
    return false;
}

}  // namespace

// A 32-bit profile never redirects, and neither does the 64-bit view. Matching ignores ASCII case,
// and the existing components keep their case.
std::vector<std::u16string> RedirectPath(Hive hive, const std::vector<std::u16string>& path,
                                         RegView view, const Registry& registry) {
    if (!registry.Is64Bit()) {
        return path;
    }
    const bool view32 =
        view == RegView::Wow64_32 || (view == RegView::Default && registry.Wow64Process());
    if (!view32) {
        return path;
    }
    constexpr std::u16string_view kNode = u"Wow6432Node";
    std::vector<std::u16string> out = path;
    auto insertAt = [&](size_t index) {
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(index), std::u16string(kNode));
    };
    switch (hive) {
        // In the 32-bit view, SOFTWARE\X becomes SOFTWARE\Wow6432Node\X, and SOFTWARE alone
        // becomes SOFTWARE\Wow6432Node. A path that already names Wow6432Node is left as it is.
        case Hive::LocalMachine:
            if (path.empty() || !Is(path[0], u"SOFTWARE")) {
                break;
            }
            if (path.size() >= 2 && Is(path[1], kNode)) {
                break;
            }
            // Under SOFTWARE\Classes only CLSID moves: SOFTWARE\Classes\CLSID\Y becomes
            // SOFTWARE\Classes\Wow6432Node\CLSID\Y, while other Classes keys stay where they are.
            if (path.size() >= 2 && Is(path[1], u"Classes")) {
                if (path.size() >= 3 && Is(path[2], u"CLSID")) {
                    insertAt(2);
                }
                break;
            }
            if (IsSharedSoftwareKey(path)) {
                break;
            }
            insertAt(1);
            break;
        // HKCR CLSID\Y becomes Wow6432Node\CLSID\Y, and HKCU Software\Classes\CLSID is redirected
        // in the same way; HKU is never redirected.
        case Hive::ClassesRoot:
            if (!path.empty() && Is(path[0], u"CLSID")) {
                insertAt(0);
            }
            break;
        case Hive::CurrentUser:
            if (path.size() >= 3 && Is(path[0], u"Software") && Is(path[1], u"Classes") &&
                Is(path[2], u"CLSID")) {
                insertAt(2);
            }
            break;
        case Hive::Users:
            break;
    }
    return out;
}

}  // namespace zeph::platform
