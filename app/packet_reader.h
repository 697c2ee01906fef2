// The resource packet appended to the installer's own file: a "zzd." header,
// an entry count and entries of (length, CRC-32, data), little-endian. Its
// offset P is kept in the file's header (the PE TimeDateStamp of a file that
// starts with "MZ"; bytes 12-15 of e_ident, the ELF padding, of an ELF file)
// and, as a fallback, 39 bytes after a marker text near the file's end.
//
// The file is mapped read-only and never copied: entry data is handed out
// as pointers into the view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/machine/files.h"

namespace zeph {

inline constexpr std::string_view kPacketMagic = "zzd.";
// The marker fallback looks only at the file's last bytes.
inline constexpr uint64_t kMarkerSearchBytes = 102400;
inline constexpr size_t kPacketMarkerLength = 38;
// P follows the marker and its terminating zero.
inline constexpr size_t kMarkerToOffset = 39;
// Bytes of e_ident that hold P in an ELF file.
inline constexpr size_t kElfOffsetField = 12;
// e_lfanew in the DOS header; TimeDateStamp is 8 bytes past the PE header.
inline constexpr size_t kDosNewHeaderField = 0x3C;
inline constexpr size_t kPeTimeStampOffset = 8;

// The marker text "{9B8A9862-...}". Built at run time so that this program's
// own file does not carry it where the fallback search would find it.
std::string PacketMarker();

class PacketReader {
  public:
    PacketReader() = default;
    ~PacketReader() = default;
    PacketReader(const PacketReader&) = delete;
    PacketReader& operator=(const PacketReader&) = delete;

    // Maps the running executable.
    bool Open();
    // Maps any file (Windows-form path).
    bool Open(const std::u16string& path);
    // Reads bytes the caller keeps alive until Close.
    void OpenMemory(const uint8_t* data, size_t size);
    bool LocateByHeader();
    bool LocateByMarker();
    // Entry `index` after its CRC check: a pointer into the view and its
    // length; null (length 0) when there is no such entry, it runs past the
    // end of the file or its CRC differs.
    const uint8_t* GetPacketData(uint32_t index, uint32_t& length) const;
    // Unpacks entry 0 (a 7z archive) into `folder`.
    bool ExtractTo(const std::u16string& folder);
    void Close();

    // After a successful locate: P + 4, the offset of the entry count.
    uint64_t Position() const { return m_position; }
    uint64_t FileSize() const { return m_size; }

  private:
    bool AcceptPacketAt(uint64_t offset);

    platform::MappedFile m_view;
    const uint8_t* m_data = nullptr;  // the view, or the caller's bytes; not owned
    uint64_t m_size = 0;
    uint64_t m_position = 0;
};

// What the install routine does with its own file: open, locate by header
// and then by marker, extract entry 0 into `folder`, close. False when
// nothing was unpacked.
bool UnpackOwnPacket(const std::u16string& folder);
bool UnpackPacket(const std::u16string& file, const std::u16string& folder);

}  // namespace zeph
