#include "screens/tray_icon.h"

#include <algorithm>

namespace zeph::screens {
namespace {

std::shared_ptr<ITrayBackend>& Backend() {
    static std::shared_ptr<ITrayBackend> backend = std::make_shared<RecordingTray>();
    return backend;
}

}  // namespace

ITrayBackend& TrayBackend() {
    return *Backend();
}

void SetTrayBackend(std::shared_ptr<ITrayBackend> backend) {
    Backend() = backend ? std::move(backend) : std::make_shared<RecordingTray>();
}

const TrayIconData* RecordingTray::Find(platform::WindowHandle owner, std::uint32_t id) const {
    const auto it = std::find_if(m_icons.begin(), m_icons.end(), [&](const TrayIconData& icon) {
        return icon.owner == owner && icon.id == id;
    });
    return it == m_icons.end() ? nullptr : &*it;
}

bool RecordingTray::Add(const TrayIconData& icon) {
    const bool accepted = Find(icon.owner, icon.id) == nullptr;
    if (accepted) {
        m_icons.push_back(icon);
    }
    m_calls.push_back({"add", icon.id, icon.tip, {}, accepted});
    return accepted;
}

bool RecordingTray::SetTip(platform::WindowHandle owner, std::uint32_t id,
                           const std::u16string& tip) {
    auto* icon = const_cast<TrayIconData*>(Find(owner, id));
    if (icon != nullptr) {
        icon->tip = tip;
    }
    m_calls.push_back({"tip", id, tip, {}, icon != nullptr});
    return icon != nullptr;
}

bool RecordingTray::ShowBalloon(platform::WindowHandle owner, std::uint32_t id,
                                const TrayBalloon& balloon) {
    const bool accepted = Find(owner, id) != nullptr;
    m_calls.push_back({"balloon", id, balloon.text, balloon.title, accepted});
    return accepted;
}

bool RecordingTray::Remove(platform::WindowHandle owner, std::uint32_t id) {
    const auto before = m_icons.size();
    std::erase_if(m_icons,
                  [&](const TrayIconData& icon) { return icon.owner == owner && icon.id == id; });
    const bool accepted = m_icons.size() != before;
    m_calls.push_back({"remove", id, {}, {}, accepted});
    return accepted;
}

}  // namespace zeph::screens
