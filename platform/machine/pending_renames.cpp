// Moves and deletions delayed until the next restart, recorded where
// Windows records them (PendingFileRenameOperations), and the restart that
// carries them out.
#include "platform/machine/pending_renames.h"

#include "base/strings.h"
#include "platform/machine/paths.h"
#include "platform/machine/registry.h"

namespace zeph::platform {
namespace {

std::u16string NtForm(std::u16string_view path) {
    const auto parsed = ParseWinPath(path);
    return u"\\??\\" + (parsed ? FormatWinPath(*parsed) : std::u16string(path));
}

std::u16string StripNtPrefix(std::u16string_view path) {
    if (path.substr(0, 4) == u"\\??\\") {
        path.remove_prefix(4);
    }
    return std::u16string(path);
}

constexpr std::u16string_view kSessionManager =
    u"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr std::u16string_view kPendingValue = u"PendingFileRenameOperations";

// The value's strings, empty ones included (an empty target means delete).
std::vector<std::u16string> PendingTokens() {
    RegKey key;
    if (RegKey::Open(Hive::LocalMachine, kSessionManager, RegAccess::Read, RegView::Wow64_64,
                     key) != WinError::Success) {
        return {};
    }
    const auto data = key.ReadBinary(kPendingValue);
    if (!data) {
        return {};
    }
    const std::u16string text = Utf16LeText(*data);
    std::vector<std::u16string> tokens;
    size_t pos = 0;
    // Uses <= so the text after the last NUL also becomes a token. "a\0\0\0", a delete of a,
    // yields "a", "", "", "", and the second, empty token is the delete's target.
    while (pos <= text.size()) {
        size_t end = text.find(u'\0', pos);
        if (end == std::u16string::npos) {
            end = text.size();
        }
        tokens.emplace_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return tokens;
}

std::vector<PendingRename> TokensToOperations(const std::vector<std::u16string>& tokens) {
    std::vector<PendingRename> ops;
    // Tokens go in source/target pairs, and the first empty source ends the list, so the
    // terminating empty strings never become operations. A source with no token after it is read
    // as a delete.
    for (size_t i = 0; i < tokens.size() && !tokens[i].empty(); i += 2) {
        PendingRename op;
        op.from = StripNtPrefix(tokens[i]);
        std::u16string_view to = i + 1 < tokens.size() ? tokens[i + 1] : std::u16string_view();
        // A target starting with "!" marks a move that may replace an existing file. The mark is
        // removed before the prefix is stripped.
        if (!to.empty() && to.front() == u'!') {
            op.replace = true;
            to.remove_prefix(1);
        }
        op.to = StripNtPrefix(to);
        ops.push_back(std::move(op));
    }
    return ops;
}

}  // namespace

WinError RecordPendingRename(std::u16string_view from, std::u16string_view to, MoveFlags flags) {
    RegKey key;
    if (const WinError e =
            RegKey::Create(Hive::LocalMachine, kSessionManager, RegView::Wow64_64, key);
        e != WinError::Success) {
        return e;
    }
    // The whole value is rewritten: existing operations are read back, the new one is appended,
    // and every pair is encoded again.
    std::vector<PendingRename> ops = GetPendingRenames();
    ops.push_back(
        {std::u16string(from), std::u16string(to), HasFlag(flags, MoveFlags::ReplaceExisting)});
    // Keep the pairs only; the value ends with the list's terminator.
    std::string bytes;
    for (const auto& op : ops) {
        bytes += RegSzData(NtForm(op.from));
        bytes +=
            RegSzData(op.to.empty() ? std::u16string() : (op.replace ? u"!" : u"") + NtForm(op.to));
    }
    // These two zero bytes form the UTF-16 NUL that closes the list.
    bytes.append(2, '\0');
    return key.SetValue(kPendingValue, RegType::MultiSz, bytes);
}

std::vector<PendingRename> GetPendingRenames() {
    return TokensToOperations(PendingTokens());
}

std::vector<RenameOutcome> CarryOutPendingRenames() {
    std::vector<RenameOutcome> outcomes;
    for (const auto& op : GetPendingRenames()) {
        RenameOutcome outcome{op, WinError::Success};
        if (op.to.empty()) {
            // As at a Windows restart: a file, or an empty folder.
            if (DirectoryExists(op.from)) {
                outcome.result = RemoveDirectory(op.from);
            } else {
                outcome.result = DeleteFile(op.from);
                // On access denied the attributes are reset to normal, which clears read-only, and
                // the delete is tried once more.
                if (outcome.result == WinError::AccessDenied) {
                    SetFileAttributes(op.from, kFileAttributeNormal);
                    outcome.result = DeleteFile(op.from);
                }
            }
        } else {
            outcome.result =
                MoveFile(op.from, op.to, op.replace ? MoveFlags::ReplaceExisting : MoveFlags::None);
        }
        outcomes.push_back(std::move(outcome));
    }
    // The value is deleted after every operation has run, failed ones included, so none is
    // retried; the returned outcomes are the only record of failures. If the key cannot be opened,
    // the value stays.
    RegKey key;
    if (RegKey::Open(Hive::LocalMachine, kSessionManager, RegAccess::All, RegView::Wow64_64, key) ==
        WinError::Success) {
        key.DeleteValue(kPendingValue);
    }
    return outcomes;
}

}  // namespace zeph::platform
