// The firewall exception the installer holds for its own file while it runs,
// so that downloads are not blocked. Every failure is silent.
#pragma once

#include <string>

namespace zeph {

inline constexpr const char16_t* kFirewallAppName = u"ZEdozureRare";

// Adds `exePath` to the authorised applications unless it is there and enabled.
void AddFirewallException(const std::u16string& exePath);
// Removes the entry of `exePath` when it is there and enabled.
void RemoveFirewallException(const std::u16string& exePath);

}  // namespace zeph
