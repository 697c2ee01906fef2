/*
 * Adds the installer's own file to the firewall's authorised applications when it is missing or
 * disabled, and removes it only when it is found enabled.
 */
#include "app/firewall_exception.h"

#include "platform/machine/firewall.h"

namespace zeph {

void AddFirewallException(const std::u16string& exePath) {
    const auto entry = platform::FindAuthorizedApp(exePath);
    if (entry && entry->enabled) {
        return;
    }
    platform::AddAuthorizedApp(exePath, kFirewallAppName);
}

void RemoveFirewallException(const std::u16string& exePath) {
    const auto entry = platform::FindAuthorizedApp(exePath);
    if (entry && entry->enabled) {
        platform::RemoveAuthorizedApp(exePath);
    }
}

}  // namespace zeph
