#include "app/packet_writer.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstring>
#include <memory>

#include "app/packet_reader.h"
#include "base/crc32.h"

namespace zeph {
namespace {

void PutU32(char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

void AppendU32(std::string& out, uint32_t v) {
    char bytes[4];
    PutU32(bytes, v);
    out.append(bytes, 4);
}

uint32_t GetU32(std::string_view image, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | static_cast<uint8_t>(image[at + static_cast<size_t>(i)]);
    }
    return v;
}

struct WriterCloser {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryCloser {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

la_ssize_t WriteToString(archive*, void* target, const void* buffer, size_t length) {
    static_cast<std::string*>(target)->append(static_cast<const char*>(buffer), length);
    return static_cast<la_ssize_t>(length);
}

}  // namespace

std::optional<std::string> Build7zArchive(const std::vector<PacketFile>& files,
                                          std::string& error) {
    std::unique_ptr<archive, WriterCloser> writer(archive_write_new());
    std::string out;
    auto fail = [&](const char* what) -> std::optional<std::string> {
        const char* detail = archive_error_string(writer.get());
        error =
            std::string(what) + (detail != nullptr ? std::string(": ") + detail : std::string());
        return std::nullopt;
    };
    if (!writer || archive_write_set_format_7zip(writer.get()) != ARCHIVE_OK) {
        return fail("cannot set up a 7z writer");
    }
    // The 7z writer puts every file into one folder: the archive is solid.
    if (archive_write_set_format_option(writer.get(), "7zip", "compression", "lzma1") !=
        ARCHIVE_OK) {
        return fail("LZMA is not available");
    }
    // No padding of the last block: the archive is exactly as long as it is.
    archive_write_set_bytes_in_last_block(writer.get(), 1);
    if (archive_write_open(writer.get(), &out, nullptr, WriteToString, nullptr) != ARCHIVE_OK) {
        return fail("cannot open the archive");
    }
    for (const auto& file : files) {
        std::unique_ptr<archive_entry, EntryCloser> entry(archive_entry_new());
        archive_entry_set_pathname_utf8(entry.get(), file.name.c_str());
        archive_entry_set_filetype(entry.get(), file.folder ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(entry.get(), file.folder ? 0755 : 0644);
        archive_entry_set_size(entry.get(),
                               file.folder ? 0 : static_cast<la_int64_t>(file.bytes.size()));
        if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK) {
            return fail(("cannot add " + file.name).c_str());
        }
        if (!file.folder && !file.bytes.empty() &&
            archive_write_data(writer.get(), file.bytes.data(), file.bytes.size()) !=
                static_cast<la_ssize_t>(file.bytes.size())) {
            return fail(("cannot write " + file.name).c_str());
        }
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK) {
        return fail("cannot finish the archive");
    }
    return out;
}

std::string BuildPacket(const std::vector<std::string>& entries) {
    std::string packet(kPacketMagic);
    packet.push_back(static_cast<char>(entries.size() & 0xFF));
    packet.push_back(static_cast<char>((entries.size() >> 8) & 0xFF));
    for (const auto& entry : entries) {
        AppendU32(packet, static_cast<uint32_t>(entry.size()));
        AppendU32(packet, Crc32(entry.data(), entry.size()));
        packet += entry;
    }
    return packet;
}

OffsetField FindOffsetField(std::string_view image, size_t& fieldAt) {
    if (image.size() >= 16 && image.substr(0, 4) == std::string_view("\x7f"
                                                                     "ELF",
                                                                     4)) {
        fieldAt = kElfOffsetField;
        return OffsetField::Elf;
    }
    if (image.size() >= kDosNewHeaderField + 4 && image.substr(0, 2) == "MZ") {
        const uint64_t pe = GetU32(image, kDosNewHeaderField);
        if (pe + kPeTimeStampOffset + 4 <= image.size() &&
            image.substr(pe, 4) == std::string_view("PE\0\0", 4)) {
            fieldAt = static_cast<size_t>(pe + kPeTimeStampOffset);
            return OffsetField::Pe;
        }
    }
    return OffsetField::None;
}

std::optional<uint64_t> ExistingPacketOffset(std::string_view image) {
    auto isPacketAt = [&](uint64_t offset) {
        return offset != 0 && offset < image.size() &&
               image.size() - offset >= kPacketMagic.size() &&
               image.substr(offset, kPacketMagic.size()) == kPacketMagic;
    };
    size_t fieldAt = 0;
    if (FindOffsetField(image, fieldAt) != OffsetField::None &&
        isPacketAt(GetU32(image, fieldAt))) {
        return GetU32(image, fieldAt);
    }
    // The trailer this tool writes: marker, zero, offset at the very end.
    const std::string marker = PacketMarker();
    const size_t trailer = marker.size() + 5;
    if (image.size() >= trailer && image.substr(image.size() - trailer, marker.size()) == marker) {
        const uint32_t offset = GetU32(image, image.size() - 4);
        if (isPacketAt(offset)) {
            return offset;
        }
    }
    return std::nullopt;
}

std::optional<std::string> AttachPacket(std::string image, std::string_view packet,
                                        OffsetField* field, std::string& error) {
    if (const auto existing = ExistingPacketOffset(image)) {
        image.resize(*existing);
    }
    const std::string marker = PacketMarker();
    const uint64_t offset = image.size();
    if (offset + packet.size() + marker.size() + 5 > UINT32_MAX) {
        error = "the installer with its packet would pass 4 GiB";
        return std::nullopt;
    }
    size_t fieldAt = 0;
    const OffsetField kind = FindOffsetField(image, fieldAt);
    if (kind != OffsetField::None) {
        PutU32(image.data() + fieldAt, static_cast<uint32_t>(offset));
    }
    if (field != nullptr) {
        *field = kind;
    }
    image.append(packet);
    image += marker;
    image.push_back('\0');
    AppendU32(image, static_cast<uint32_t>(offset));
    return image;
}

}  // namespace zeph
