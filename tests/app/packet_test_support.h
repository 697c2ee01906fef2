// Small installer images and packets for the packet and start-up tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/packet_writer.h"

namespace zeph::test {

// An ELF identification and header of zeros: enough for the header field.
inline std::string FakeElf() {
    std::string image(
        "\x7f"
        "ELF",
        4);
    image.resize(64, '\0');
    image[4] = 2;  // 64-bit
    return image;
}

// A DOS header pointing at a PE signature and file header.
inline std::string FakePe() {
    std::string image(0x40 + 24, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    image[0x3C] = 0x40;
    image.replace(0x40, 4, std::string("PE\0\0", 4));
    return image;
}

inline std::string Archive(const std::vector<PacketFile>& files) {
    std::string error;
    const auto archive = Build7zArchive(files, error);
    EXPECT_TRUE(archive.has_value()) << error;
    return archive.value_or("");
}

// `image` with a packet whose entry 0 is a 7z archive of `files`.
inline std::string Packed(std::string image, const std::vector<PacketFile>& files) {
    std::string error;
    const auto packed =
        AttachPacket(std::move(image), BuildPacket({Archive(files)}), nullptr, error);
    EXPECT_TRUE(packed.has_value()) << error;
    return packed.value_or("");
}

}  // namespace zeph::test
