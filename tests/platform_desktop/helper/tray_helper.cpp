// A program that leaves an icon with a balloon up and returns from main
// without deleting it: the tray has to take both down at exit.
#include "platform/desktop/tray.h"
#include "platform/windows/window.h"

using namespace zeph::platform;

int main() {
    InitWindowSystem(BackendKind::Headless);
    if (InitTray(TrayBackendKind::Desktop) != TrayBackendKind::Desktop) {
        return 2;
    }
    WindowParams params;
    params.rect = {0, 0, 100, 100};
    params.proc = &DefWindowProc;
    NotifyIconData icon;
    icon.owner = CreateWindow(params);
    icon.id = 2;
    icon.tip = u"正在安装";
    icon.balloon = TrayBalloon{u"安装", u"正在安装请勿中断", BalloonIcon::Info, 30};
    if (!ShellNotifyIcon(NotifyIconAction::Add, icon)) {
        return 3;
    }
    FlushTray();
    return 0;
}
