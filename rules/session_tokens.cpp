/*
 * Builds the user a program is started as. Callers pass a UserToken to fill and get back 0 or
 * kTokenNotFound; on failure the token is left as it was. A non-root process always uses its own
 * account. A root process looks for the interactive user and fails without one.
 */
#include "rules/session_tokens.h"

#include "platform/machine/system_info.h"
#include "platform/processes/user_account.h"

namespace zeph {
namespace {

UserToken OwnToken() {
    const platform::UserAccount self = platform::CurrentUserAccount();
    UserToken token;
    token.uid = self.uid;
    token.gid = self.gid;
    token.userName = self.name;
    token.home = self.home;
    token.sessionId = platform::GetSessionId();
    token.startAs = platform::StartAs::Self;
    token.source = "own user";
    return token;
}

}  // namespace

// The form is unused. Example: run by uid 501, the token is that user with StartAs::Self; run as
// root, it is the interactive user with StartAs::InteractiveUser.
uint32_t GetActiveUserToken(UserToken& token, TokenForm /*form*/) {
    const platform::UserAccount self = platform::CurrentUserAccount();
    if (self.uid != 0) {
        // Not root: the installer already runs in the user's session.
        token = OwnToken();
        return 0;
    }
    const auto user = platform::FindInteractiveUser();
    if (!user) {
        return kTokenNotFound;
    }
    // Cleared first so that no field of the caller's earlier token survives.
    token = UserToken{};
    token.uid = user->uid;
    token.gid = user->gid;
    token.userName = user->name;
    token.home = user->home;
    token.sessionId = platform::GetSessionId();
    token.startAs = platform::StartAs::InteractiveUser;
    token.source = user->source;
    return 0;
}

bool IsAdminToken(const UserToken& token) {
    if (token.uid == 0) {
        return true;
    }
    // A uid that has no account counts as not an administrator.
    const auto account = platform::LookupUserAccount(token.uid);
    return account && platform::IsAdministratorAccount(*account);
}

uint32_t GetTokenInActiveSession(UserToken& token) {
    const platform::UserAccount self = platform::CurrentUserAccount();
    // Root with a session user still gets root's own token; the session user decides only whether
    // the call succeeds.
    if (self.uid == 0 && !platform::FindInteractiveUser()) {
        return kTokenNotFound;
    }
    token = OwnToken();
    return 0;
}

}  // namespace zeph
