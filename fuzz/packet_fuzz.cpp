// The resource packet reader on arbitrary file contents: locating the packet
// by header and by marker, walking its entries, and unpacking entry 0 into
// memory (no files are written). Every item the extractor keeps must have a
// name that stays inside the output folder.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/packet_reader.h"
#include "app/seven_zip_extract.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zeph::PacketReader reader;
    reader.OpenMemory(data, size);
    if (!reader.LocateByHeader() && !reader.LocateByMarker()) {
        return 0;
    }
    if (reader.Position() + 2 > size) {
        std::fprintf(stderr, "packet_fuzz: position past the end\n");
        std::abort();
    }
    for (uint32_t index = 0; index < 3; ++index) {
        uint32_t length = 0;
        const uint8_t* entry = reader.GetPacketData(index, length);
        if (entry == nullptr) {
            continue;
        }
        if (entry < data || entry + length > data + size) {
            std::fprintf(stderr, "packet_fuzz: entry outside the file\n");
            std::abort();
        }
        zeph::C7zExtractImpl extractor;
        extractor.ExtractToMemory(entry, length);
        for (const auto& [folder, files] : extractor.Store()) {
            for (const auto& [name, chunks] : files) {
                const std::u16string path = folder == u"." ? name : folder + u"\\" + name;
                if (!zeph::IsSafeItemName(path)) {
                    std::fprintf(stderr, "packet_fuzz: unsafe item kept\n");
                    std::abort();
                }
            }
        }
    }
    return 0;
}
