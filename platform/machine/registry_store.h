// Inside the registry: the key tree of one hive, the hive file it lives in,
// and the four hives of a profile.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "platform/machine/registry.h"

namespace zeph::platform {

// One key. A new version of a tree shares every key that a change does not
// reach with the version before it (readers may still hold that one), so a
// write copies only the keys on the paths it changes.
struct RegNode {
    std::u16string name;
    std::vector<RegValueEntry> values;  // in creation order
    std::map<std::u16string, std::shared_ptr<RegNode>, AsciiLessIgnoreCase> children;

    const RegNode* Child(std::u16string_view childName) const;
    const RegNode* Find(const std::vector<std::u16string>& path) const;
    // The lookups for changing a tree whose root the caller owns: every key
    // on the path that an older version shares is replaced by a copy first,
    // and the key's kept text is dropped.
    RegNode* MutableChild(std::u16string_view childName);
    RegNode* Find(const std::vector<std::u16string>& path);
    // Creates the missing keys; `created` tells whether the last one is new.
    RegNode* FindOrCreate(const std::vector<std::u16string>& path, bool& created);
    RegValueEntry* FindValue(std::u16string_view valueName);
    const RegValueEntry* FindValue(std::u16string_view valueName) const;
    void SetValue(std::u16string_view valueName, RegType type, std::string_view data);
    // False when there is no such value.
    bool RemoveValue(std::u16string_view valueName);
    // A new version of this root sharing all of its keys.
    std::shared_ptr<RegNode> NewVersion() const;

    // The key's own lines of the hive file (its header and values), kept
    // between writes so that a write formats only the keys it changed. Only
    // the hive store's writer fills it, under the store's lock.
    mutable std::string text;
    mutable bool textValid = false;
};

// Splits "a\b\c" into components; false for an empty component, a name
// longer than 255 characters or one with a lone surrogate. One trailing
// backslash is allowed.
bool SplitKeyPath(std::u16string_view path, std::vector<std::u16string>& out);

// One hive file. Reads are served from a cached tree while the file is the
// same (device, inode, size, modification time); a write takes the lock
// file, reads the file again and replaces it.
class HiveStore {
  public:
    HiveStore(Hive hive, std::string path);

    Hive GetHive() const { return m_hive; }
    // The current tree; RegistryCorrupt when the file is damaged.
    WinError Read(std::shared_ptr<const RegNode>& out);
    // Runs `change` on a copy of the latest tree under the lock and writes
    // the copy when `change` returns Success and says it changed something.
    WinError Modify(const std::function<WinError(RegNode& root, bool& changed)>& change);
    // "path:line: message" of a damaged file, or "".
    std::string Problem();

  private:
    struct Identity {
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = -1;
        int64_t mtimeNs = 0;
        bool exists = false;
        bool operator==(const Identity&) const = default;
    };

    WinError LoadLocked();
    Identity CurrentIdentity() const;

    Hive m_hive;
    std::string m_path;
    std::mutex m_mutex;
    Identity m_identity;
    bool m_loaded = false;
    std::shared_ptr<const RegNode> m_tree;
    std::string m_problem;
    bool m_problemReported = false;
};

// Builds a tree from parsed .reg text of one hive; false with a problem when
// the text names another hive or removes something.
bool BuildTree(std::string_view bytes, Hive hive, RegNode& root, int& line, std::string& message);
// The .reg text of a whole hive.
std::string WriteTree(Hive hive, const RegNode& root);
// The same text, formatting only keys without kept text and keeping theirs.
// The caller must hold the lock of the store the tree belongs to.
std::string WriteTreeKeepingText(Hive hive, const RegNode& root);

// The Windows a profile's registry belongs to, 32-bit or 64-bit, and
// whether this process is the 32-bit installer on it (its default view is
// then the 32-bit one).
enum class RegistryWidth : uint8_t { Bits32, Bits64 };
enum class RegistryProcess : uint8_t { Native, Wow64 };

// The four hives of a profile.
class Registry {
  public:
    Registry(const std::string& registryDir, RegistryProcess process, RegistryWidth width);
    std::shared_ptr<HiveStore> Store(Hive hive) const;
    bool Is64Bit() const { return m_is64Bit; }
    bool Wow64Process() const { return m_wow64Process; }

  private:
    std::shared_ptr<HiveStore> m_stores[4];
    bool m_wow64Process;
    bool m_is64Bit;
};

// The file name of a hive in the profile's registry folder ("HKLM.reg").
std::string HiveFileName(Hive hive);

// Where a key of `view` lives: inserts Wow6432Node where WOW64 redirects.
std::vector<std::u16string> RedirectPath(Hive hive, const std::vector<std::u16string>& path,
                                         RegView view, const Registry& registry);

}  // namespace zeph::platform
