/*
 * Reads host user accounts from the password and group databases through the reentrant lookups.
 * FromPasswd fills a UserAccount with the name, home, primary group and full group list.
 * CurrentUserAccount falls back to the bare real ids when the database has no entry.
 * IsAdministratorAccount counts root, or membership in the sudo, wheel or admin group, as
 * administration.
 */
#include "platform/processes/user_account.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>

namespace zeph::platform {
namespace {

std::optional<UserAccount> FromPasswd(uint32_t uid) {
    // sysconf returns -1 when there is no fixed limit, and then a 16384-byte buffer is used.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<size_t>(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    UserAccount account;
    account.uid = uid;
    account.gid = entry.pw_gid;
    account.name = entry.pw_name ? entry.pw_name : "";
    account.home = entry.pw_dir ? entry.pw_dir : "";
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    // getgrouplist returns -1 when the user has more than count groups and sets count to the
    // number needed. The list is then grown and fetched again: for a user in 70 groups, the first
    // call fails with count 70 and the second fills all 70.
    if (getgrouplist(account.name.c_str(), entry.pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<size_t>(count));
        getgrouplist(account.name.c_str(), entry.pw_gid, groups.data(), &count);
    }
    // Trims the vector to the count actually written, and to zero if the count is negative.
    groups.resize(static_cast<size_t>(std::max(count, 0)));
    account.groups.assign(groups.begin(), groups.end());
    return account;
}

std::optional<uint32_t> GroupId(const char* name) {
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    if (getgrnam_r(name, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    return entry.gr_gid;
}

}  // namespace

UserAccount CurrentUserAccount() {
    const uint32_t uid = getuid();
    if (auto account = FromPasswd(uid)) {
        return *account;
    }
    UserAccount account;
    account.uid = uid;
    account.gid = getgid();
    // Without a passwd entry the primary group is still listed, so a membership check can still
    // find it.
    account.groups.push_back(account.gid);
    return account;
}

std::optional<UserAccount> LookupUserAccount(uint32_t uid) {
    return FromPasswd(uid);
}

bool IsAdministratorAccount(const UserAccount& account) {
    if (account.uid == 0) {
        return true;
    }
    // A group name this system lacks is skipped. Membership is checked against the account's
    // stored list; no new lookup is made.
    for (const char* name : {"sudo", "wheel", "admin"}) {
        const auto gid = GroupId(name);
        if (gid &&
            std::find(account.groups.begin(), account.groups.end(), *gid) != account.groups.end()) {
            return true;
        }
    }
    return false;
}

}  // namespace zeph::platform
