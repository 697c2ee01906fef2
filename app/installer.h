// The install routine: settles the channel identity, chooses the work
// folder, unpacks the packet, loads the markup, refuses to start while an
// earlier install waits for a restart, and hands over to the main window or
// to the partner flow; at the end it removes what it unpacked. Runs on the
// main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/command_line.h"
#include "app/screens.h"

namespace zeph {

// What the switches and the installer's file name say.
struct StartupIdentity {
    ChannelIds ids;
    bool known = false;  // cid, tid and kid came from the switches or the file name
    bool silent = false;
};

StartupIdentity ReadStartupIdentity(const CommandLineArgs& args, std::u16string_view exePath);

// Section "install" of the packet's installconfig.ini, read only when the
// identity is not known: ID, source, RecommendPopChickText, and the
// RunOnce reboot value. Writes the settings and the ids it found. False
// when the file cannot be read.
bool ReadInstallConfig(const std::u16string& iniPath, ChannelIds& ids);

// HKLM RunOnce holds the string value TAV7NEEDREBOOT.
bool RunOnceRebootPending();

// `exePath`: the installer's own file (Windows form), whose name and packet
// are read.
void RunInstaller(const std::u16string& commandLine, IInstallerScreens& screens,
                  const std::u16string& exePath);

void RunPartnerFlow(const std::u16string& resourceFolder, const ChannelIds& ids,
                    IInstallerScreens& screens);

// Downloads the partner offer list, and the partner's installer when the
// offer for `key` ("cid_tid") applies to this machine; starts it when its
// MD5 is right. True when it was started.
bool TryPartnerOffer(const std::u16string& resourceFolder, const std::string& key);

// The partner installer's file name from its URL: the last path component,
// or empty when that could leave the work folder or is no file name.
std::u16string PartnerFileName(std::u16string_view url);

}  // namespace zeph
