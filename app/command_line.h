// The installer's switches and its channel identity: the switch grammar
// ("-", "--" or "/", then a name, then ":" or "=" and a value), the channel
// identifier ("_222_f716_k0001_ch0"), and what the installer's own file name
// says (channel, "silent", software id).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zeph {

// Switch name -> value. Names compare ignoring the case of a-z; a switch
// without a value holds "1"; a later occurrence replaces an earlier one.
class CommandLineArgs {
  public:
    struct NameHash {
        size_t operator()(const std::u16string& name) const;
    };
    struct NameEqual {
        bool operator()(const std::u16string& a, const std::u16string& b) const;
    };

    void Set(std::u16string name, std::u16string value);
    bool Has(std::u16string_view name) const;
    // nullopt when the switch is absent.
    std::optional<std::u16string> Get(std::u16string_view name) const;
    // StrToIntW of the value; 0 when absent.
    int32_t GetInt(std::u16string_view name) const;
    size_t Size() const { return m_values.size(); }

  private:
    std::unordered_map<std::u16string, std::u16string, NameHash, NameEqual> m_values{17};
};

// The switch grammar over the whole text (a five-state scan, see the .cpp).
CommandLineArgs ParseCommandLine(std::u16string_view text);

// The five numbers of a channel identifier.
struct ChannelIds {
    int32_t cid = 0;
    int32_t tid = 0;
    int32_t kid = 0;
    int32_t scene = 0;
    int32_t sysDoctorId = 0;

    // cid, tid and kid all non-zero.
    bool Known() const { return cid != 0 && tid != 0 && kid != 0; }
    bool operator==(const ChannelIds&) const = default;
};

// Reads "_" cid "_f" tid "_k" kid and optionally "_sd" and "_ch". True when
// cid, tid and kid were found; `ids` is written only then.
bool ParseChannelId(std::u16string_view text, ChannelIds& ids);

// The file name part of a path (after the last backslash).
std::u16string FileNameOf(std::u16string_view path);

// The channel identifier of the installer's file name: the name before the
// first ".exe" (case-sensitive), when that is not empty.
bool ChannelIdFromFileName(std::u16string_view exePath, ChannelIds& ids);

// A piece "silent" (any case) other than the first one, when the file name
// without ".exe" is split at "_": setup_silent.exe is silent,
// silent_setup.exe is not.
bool FileNameSaysSilent(std::u16string_view exePath);

// The software-manager id: the digits between "_sm" and the next "e" of the
// file name without its extension; "/" counts as a separator. Empty when
// there is none or it is not all digits.
std::u16string SoftIdFromFileName(std::u16string_view exePath);

}  // namespace zeph
