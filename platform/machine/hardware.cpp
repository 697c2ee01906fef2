/*
 * Gathers hardware facts: CPUID leaf 1, physical disks, the board serial, network adapters, the
 * sound card and whether a VPN is up. Each function first asks the current profile's hardware
 * overrides and otherwise reads the host through /sys, /proc, an ethtool ioctl or CPUID. Small
 * helpers read and trim sysfs files, list directories in sorted order and parse hexadecimal text,
 * so results come out in name order whatever order the directory gives. Failures to read the host
 * turn into empty strings, empty lists or nullopt rather than errors.
 */
#include "platform/machine/hardware.h"

#include <dirent.h>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "base/numbers.h"
#include "platform/machine/host_io.h"
#include "platform/machine/profile.h"

namespace zeph::platform {
namespace {

// Presence of the key decides, not its content: an empty override value still replaces the host
// reading.
std::optional<std::string> Override(const char* key) {
    const auto& overrides = CurrentProfile()->HardwareOverrides();
    const auto it = overrides.find(key);
    if (it == overrides.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::string Trimmed(std::string text) {
    // Newline, carriage return, blank, tab and NUL are removed from the end; only blanks and tabs
    // from the start.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\t' ||
                             text.back() == '\r' || text.back() == '\0')) {
        text.pop_back();
    }
    size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) {
        ++start;
    }
    return text.substr(start);
}

std::string ReadTrimmed(const std::string& path) {
    std::string text;
    // Any read failure, such as a missing file or lacking permission, gives an empty string, which
    // callers treat as absent.
    if (ReadHostFile(path, text) != 0) {
        return {};
    }
    return Trimmed(std::move(text));
}

std::vector<std::string> ListDir(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(path.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            // Skips ".", ".." and hidden entries; a directory that cannot be opened gives an empty
            // list.
            if (entry->d_name[0] != '.') {
                names.emplace_back(entry->d_name);
            }
        }
        ::closedir(dir);
    }
    // readdir's order is unspecified, so sorting gives the name order callers rely on, e.g. sda
    // before sdb.
    std::sort(names.begin(), names.end());
    return names;
}

std::string LinkTarget(const std::string& path) {
    char buffer[4096];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
    // readlink adds no terminator, so the returned length builds the string; failure or an empty
    // target gives "".
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

std::optional<uint32_t> HexNumber(const std::string& text) {
    // At most eight digits, so the value always fits in 32 bits. Example: "306A9" gives 3*65536 +
    // 6*256 + 10*16 + 9 = 198313.
    if (text.empty() || text.size() > 8) {
        return std::nullopt;
    }
    uint32_t value = 0;
    for (char c : text) {
        const int digit = HexDigitValue(c);
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return value;
}

}  // namespace

std::optional<CpuidRegisters> CpuidLeaf1() {
    CpuidRegisters regs;
    // Records whether any source supplied a value; on non-x86 builds only the overrides can.
    bool have = false;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        regs = {a, b, c, d};
        have = true;
    }
#endif
    // Each override replaces one register on its own; an unparsable value is ignored, leaving the
    // CPUID value, or zero on non-x86 builds, where setting only cpuid_edx leaves eax, ebx and ecx
    // at zero.
    if (auto eax = Override("cpuid_eax")) {
        if (auto value = HexNumber(*eax)) {
            regs.eax = *value;
            have = true;
        }
    }
    if (auto edx = Override("cpuid_edx")) {
        if (auto value = HexNumber(*edx)) {
            regs.edx = *value;
            have = true;
        }
    }
    return have ? std::optional<CpuidRegisters>(regs) : std::nullopt;
}

std::vector<DiskIdentity> PhysicalDisks() {
    const auto model = Override("disk_model");
    const auto serial = Override("disk_serial");
    // Either key alone yields one disk; the other field becomes empty.
    if (model || serial) {
        return {{model.value_or(""), serial.value_or("")}};
    }
    std::vector<DiskIdentity> disks;
    for (const auto& name : ListDir("/sys/block")) {
        // rfind(prefix, 0) == 0 is a starts-with test; it skips loop, ram, dm-, zram, sr and md
        // devices.
        if (name.rfind("loop", 0) == 0 || name.rfind("ram", 0) == 0 || name.rfind("dm-", 0) == 0 ||
            name.rfind("zram", 0) == 0 || name.rfind("sr", 0) == 0 || name.rfind("md", 0) == 0) {
            continue;
        }
        const std::string base = "/sys/block/" + name;
        DiskIdentity disk;
        disk.model = ReadTrimmed(base + "/device/model");
        disk.serial = ReadTrimmed(base + "/device/serial");
        // Falls back to the block device's own serial file when device/serial is empty or missing.
        if (disk.serial.empty()) {
            disk.serial = ReadTrimmed(base + "/serial");
        }
        // Devices with neither a model nor a serial are dropped.
        if (!disk.model.empty() || !disk.serial.empty()) {
            disks.push_back(std::move(disk));
        }
    }
    return disks;
}

std::optional<std::string> BoardSerial() {
    if (auto serial = Override("board_serial")) {
        return serial;
    }
    std::string serial = ReadTrimmed("/sys/class/dmi/id/board_serial");
    if (serial.empty()) {
        return std::nullopt;
    }
    return serial;
}

std::vector<NetworkAdapter> NetworkAdapters() {
    if (auto mac = Override("mac")) {
        NetworkAdapter adapter;
        adapter.name = "eth0";
        adapter.bus = "pci";
        // Reads hex digit pairs from the start with no separators, so "001122334455" gives
        // 00:11:22:33:44:55; digits after the twelfth are ignored.
        for (size_t i = 0; i + 1 < mac->size() && adapter.permanentMac.size() < 6; i += 2) {
            const int hi = HexDigitValue((*mac)[i]);
            const int lo = HexDigitValue((*mac)[i + 1]);
            if (hi < 0 || lo < 0) {
                return {};
            }
            adapter.permanentMac.push_back(static_cast<uint8_t>(hi * 16 + lo));
        }
        // Shorter input leaves fewer than six bytes, and then no adapter is returned at all.
        if (adapter.permanentMac.size() != 6) {
            return {};
        }
        return {adapter};
    }
    std::vector<NetworkAdapter> adapters;
    // One datagram socket serves as the handle for every ethtool ioctl; if it cannot be made, each
    // adapter falls back to the sysfs address.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    for (const auto& name : ListDir("/sys/class/net")) {
        const std::string subsystem = LinkTarget("/sys/class/net/" + name + "/device/subsystem");
        // The subsystem link ends in the bus name, e.g. ".../bus/pci" gives "pci". Without a
        // device link the target is empty, find_last_of gives npos, npos + 1 wraps to 0 and bus is
        // "", so the interface is skipped.
        const std::string bus = subsystem.substr(subsystem.find_last_of('/') + 1);
        if (bus != "pci" && bus != "usb") {
            continue;
        }
        NetworkAdapter adapter;
        adapter.name = name;
        adapter.bus = bus;
        if (fd >= 0 && name.size() < IFNAMSIZ) {
            // The permanent address, not the one an administrator may have set.
            alignas(ethtool_perm_addr) uint8_t buffer[sizeof(ethtool_perm_addr) + 32] = {};
            auto* request = reinterpret_cast<ethtool_perm_addr*>(buffer);
            request->cmd = ETHTOOL_GPERMADDR;
            request->size = 32;
            ifreq ifr{};
            // With ifr zeroed and at most IFNAMSIZ - 1 bytes copied, the name stays
            // NUL-terminated.
            std::strncpy(ifr.ifr_name, name.c_str(), IFNAMSIZ - 1);
            ifr.ifr_data = reinterpret_cast<char*>(buffer);
            if (::ioctl(fd, SIOCETHTOOL, &ifr) == 0 && request->size == 6) {
                const uint8_t* data = buffer + sizeof(ethtool_perm_addr);
                adapter.permanentMac.assign(data, data + 6);
            }
        }
        if (adapter.permanentMac.empty()) {
            // The sysfs address reads "aa:bb:cc:dd:ee:ff"; stepping by 3 skips each colon, taking
            // characters 0-1, 3-4, and so on up to 15-16.
            const std::string text = ReadTrimmed("/sys/class/net/" + name + "/address");
            for (size_t i = 0; i + 1 < text.size() && adapter.permanentMac.size() < 6; i += 3) {
                adapter.permanentMac.push_back(
                    static_cast<uint8_t>(HexDigitValue(text[i]) * 16 + HexDigitValue(text[i + 1])));
            }
        }
        // An all-zero address counts as no hardware address, and the adapter is dropped.
        if (adapter.permanentMac.size() == 6 &&
            std::any_of(adapter.permanentMac.begin(), adapter.permanentMac.end(),
                        [](uint8_t b) { return b != 0; })) {
            adapters.push_back(std::move(adapter));
        }
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return adapters;
}

std::optional<std::string> SoundCardName() {
    if (auto sound = Override("sound")) {
        return sound;
    }
    std::string cards;
    // Without /proc/asound/cards, for instance with no sound support, there is no name.
    if (ReadHostFile("/proc/asound/cards", cards) != 0) {
        return std::nullopt;
    }
    // " 0 [PCH            ]: HDA-Intel - HDA Intel PCH"
    const std::string first = cards.substr(0, cards.find('\n'));
    const size_t dash = first.find(" - ");
    // Only the first card's line is used; lines lacking a bracketed id or the " - " separator are
    // rejected.
    if (first.find(']') == std::string::npos || dash == std::string::npos) {
        return std::nullopt;
    }
    // Takes everything after the first " - ", e.g. "HDA Intel PCH" from the sample line.
    std::string name = Trimmed(first.substr(dash + 3));
    if (name.empty()) {
        return std::nullopt;
    }
    return name;
}

bool IsVpnConnected() {
    if (auto vpn = Override("vpn")) {
        // Any override value other than "1" means not connected.
        return *vpn == "1";
    }
    for (const auto& name : ListDir("/sys/class/net")) {
        const std::string base = "/sys/class/net/" + name;
        const std::string flags = ReadTrimmed(base + "/flags");
        // flags is hex text such as "0x1003", which strtol with base 16 accepts along with its 0x
        // prefix; 0x1003 & IFF_UP is 1, so the interface is up. An unreadable file parses as 0 and
        // counts as down.
        const long value = std::strtol(flags.c_str(), nullptr, 16);
        if ((value & IFF_UP) == 0) {
            continue;
        }
        std::string uevent;
        ReadHostFile(base + "/uevent", uevent);
        // tun_flags appears for tun and tap devices, type 512 is ARPHRD_PPP, and WireGuard names
        // itself in uevent's DEVTYPE.
        const bool tun = ::access((base + "/tun_flags").c_str(), F_OK) == 0;
        const bool ppp = ReadTrimmed(base + "/type") == "512";
        const bool wireguard = uevent.find("DEVTYPE=wireguard") != std::string::npos;
        if (tun || ppp || wireguard) {
            return true;
        }
    }
    return false;
}

}  // namespace zeph::platform
