// Machines to rehearse a channel against: presets of common target
// Windows machines for `zephctl prefix init --preset`, and the state the
// installer's probes look for (installed products, uninstall history, a
// pending restart) for `--with`.
#pragma once

#include <string>
#include <vector>

#include "platform/machine/profile.h"

namespace zephctl {

struct MachinePreset {
    const char* name;
    const char* description;
    zeph::platform::ProfileChanges changes;
};

const std::vector<MachinePreset>& MachinePresets();
const MachinePreset* FindMachinePreset(const std::string& name);

// One line per state item, for --help.
std::string MachineStateHelp();

// Whether `item` names a state item (checked before anything is written).
bool IsMachineState(const std::string& item, std::string& error);

// Adds a state item ("suite", "huorong", "uninstalled=3,2", "reboot-pending"
// ...) to the current profile: registry values where the probes read them,
// and the files they expect. False with `error` set for an unknown item or a
// failed write.
bool AddMachineState(const std::string& item, std::string& error);

}  // namespace zephctl
