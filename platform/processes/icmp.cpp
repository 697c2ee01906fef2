/*
 * Sends one ICMP echo request to an IPv4 host and waits for the matching reply, reporting how the
 * attempt ended and the round trip in milliseconds. Ping resolves the name and opens a datagram
 * ICMP socket, falling back to a raw one when that is refused. It builds the echo header by hand
 * with Checksum, then polls until a deadline measured on the monotonic clock. IcmpPermitted
 * answers beforehand whether either socket kind can be used, judged by the effective uid or the
 * kernel's ping group range.
 */
#include "platform/processes/icmp.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

namespace zeph::platform {
namespace {

// The Internet checksum is the ones' complement of the ones' complement sum of big-endian 16-bit
// words. An odd last byte counts as a high byte padded with zero, and carries above bit 15 are
// folded back in; for example 0x1FFFE folds to 0xFFFF, whose complement is 0.
uint16_t Checksum(const uint8_t* data, size_t size) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2) {
        sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
    }
    if (size % 2 == 1) {
        sum += static_cast<uint32_t>(data[size - 1] << 8);
    }
    while (sum >> 16) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<uint16_t>(~sum);
}

int64_t NowMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

PingResult Ping(std::string_view host, uint32_t timeoutMs, std::string_view payload) {
    PingResult result;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (::getaddrinfo(std::string(host).c_str(), nullptr, &hints, &found) != 0 ||
        found == nullptr) {
        result.status = PingStatus::ResolveFailed;
        return result;
    }
    sockaddr_in target{};
    std::memcpy(&target, found->ai_addr, sizeof target);
    ::freeaddrinfo(found);

    // An unprivileged ICMP socket where ping_group_range allows it; the
    // kernel then chooses the identifier and strips the IP header.
    bool raw = false;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) {
        fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        raw = true;
    }
    if (fd < 0) {
        result.status =
            errno == EACCES || errno == EPERM ? PingStatus::NotPermitted : PingStatus::Failed;
        return result;
    }
    static uint16_t sequence = 0;
    const uint16_t seq = ++sequence;
    const uint16_t id = static_cast<uint16_t>(::getpid() & 0xFFFF);
    // Echo layout: type at byte 0, code at 1 (zero), checksum at 2–3, identifier at 4–5 and
    // sequence at 6–7, all big-endian, followed by the payload. The checksum bytes are still zero
    // while the sum is taken.
    std::string packet(8 + payload.size(), '\0');
    auto* bytes = reinterpret_cast<uint8_t*>(packet.data());
    bytes[0] = ICMP_ECHO;
    bytes[4] = static_cast<uint8_t>(id >> 8);
    bytes[5] = static_cast<uint8_t>(id & 0xFF);
    bytes[6] = static_cast<uint8_t>(seq >> 8);
    bytes[7] = static_cast<uint8_t>(seq & 0xFF);
    std::memcpy(bytes + 8, payload.data(), payload.size());
    const uint16_t sum = Checksum(bytes, packet.size());
    bytes[2] = static_cast<uint8_t>(sum >> 8);
    bytes[3] = static_cast<uint8_t>(sum & 0xFF);

    const int64_t start = NowMs();
    if (::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&target),
                 sizeof target) < 0) {
        result.status =
            errno == EACCES || errno == EPERM ? PingStatus::NotPermitted : PingStatus::Failed;
        ::close(fd);
        return result;
    }
    result.status = PingStatus::TimedOut;
    for (;;) {
        // The remaining time is recomputed on every pass, so skipped packets never stretch the
        // whole wait beyond timeoutMs.
        const int64_t left = static_cast<int64_t>(timeoutMs) - (NowMs() - start);
        if (left <= 0) {
            break;
        }
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, static_cast<int>(left)) <= 0) {
            continue;
        }
        uint8_t reply[1500];
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n =
            ::recvfrom(fd, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n <= 0 || from.sin_addr.s_addr != target.sin_addr.s_addr) {
            continue;
        }
        size_t offset = 0;
        if (raw) {
            // A raw socket delivers the IP header first; its length is the low nibble of byte 0 in
            // 32-bit words, so 0x45 gives 20.
            offset = static_cast<size_t>(reply[0] & 0x0F) * 4;
        }
        if (static_cast<size_t>(n) < offset + 8 || reply[offset] != ICMP_ECHOREPLY) {
            continue;
        }
        const uint16_t replySeq = static_cast<uint16_t>(reply[offset + 6] << 8 | reply[offset + 7]);
        const uint16_t replyId = static_cast<uint16_t>(reply[offset + 4] << 8 | reply[offset + 5]);
        // On a datagram socket the kernel sets the identifier itself, so only the sequence is
        // compared there; a raw socket also checks the pid-derived identifier.
        if (replySeq != seq || (raw && replyId != id)) {
            continue;
        }
        result.status = PingStatus::Reply;
        result.roundTripMs = static_cast<uint32_t>(NowMs() - start);
        break;
    }
    ::close(fd);
    return result;
}

bool IcmpPermitted() {
    if (geteuid() == 0) {
        return true;
    }
    std::ifstream range("/proc/sys/net/ipv4/ping_group_range");
    // If the file cannot be read, the defaults (low 1, high 0) leave an empty range, so a non-root
    // process is reported as not permitted.
    long low = 1, high = 0;
    range >> low >> high;
    return static_cast<long>(getegid()) >= low && static_cast<long>(getegid()) <= high;
}

}  // namespace zeph::platform
