/*
 * Joins serialized blocks into one record: a 10-byte header followed by each block's output in
 * order. The header holds the total length, the version, the block count and a CRC-32.
 * KInstallReport collects blocks, posts the result and reads the endpoint's reply envelope for the
 * verdict. BuildRecordBytes builds the two-block record, public block first, that the crash
 * manager prepares and DecodeRecord expects.
 */
#include "report/install_report.h"

#include "base/crc32.h"
#include "platform/machine/system_info.h"
#include "report/reply_envelope.h"
#include "report/transport.h"

namespace zeph {
namespace {

std::optional<std::vector<uint8_t>> Assemble(std::span<const KInstallSerialize* const> blocks) {
    size_t total = kRecordHeaderBytes;
    for (const auto* block : blocks) {
        total += block->Output().size();
    }
    // The size is summed first, so an oversized record is refused before anything is copied; only
    // the low 16 bits of total reach the header.
    if (total > kMaxRecordBytes) {
        return std::nullopt;
    }
    std::vector<uint8_t> record(kRecordHeaderBytes, 0);
    record.reserve(total);
    uint32_t crc = 0;
    for (const auto* block : blocks) {
        const auto bytes = block->Output();
        // The CRC is carried from block to block, so it covers every byte after the header, the
        // range DecodeRecord recomputes.
        crc = Crc32(bytes, crc);
        record.insert(record.end(), bytes.begin(), bytes.end());
    }
    const auto count = static_cast<uint16_t>(blocks.size());
    // Header fields are little-endian: length in bytes 0–1, version in 2–3, block count in 4–5,
    // CRC in 6–9.
    record[0] = static_cast<uint8_t>(total);
    record[1] = static_cast<uint8_t>(total >> 8);
    record[2] = kRecordVersionMajor;
    record[3] = kRecordVersionMinor;
    record[4] = static_cast<uint8_t>(count);
    record[5] = static_cast<uint8_t>(count >> 8);
    for (int i = 0; i < 4; ++i) {
        record[6 + i] = static_cast<uint8_t>(crc >> (8 * i));
    }
    return record;
}

}  // namespace

void KInstallReport::AddBlock(std::unique_ptr<KInstallSerialize> block) {
    // A null block is dropped silently, so it neither counts in the header nor fails the record.
    if (block) {
        m_blocks.push_back(std::move(block));
    }
}

std::optional<std::vector<uint8_t>> KInstallReport::BuildRecord() const {
    std::vector<const KInstallSerialize*> blocks;
    blocks.reserve(m_blocks.size());
    for (const auto& block : m_blocks) {
        blocks.push_back(block.get());
    }
    return Assemble(blocks);
}

int KInstallReport::SendRecord() {
    // Results: NoBlocks when nothing was added, TooLarge when assembly refuses the size, otherwise
    // Accepted or NotAccepted from the reply.
    if (m_blocks.empty()) {
        return static_cast<int>(SendResult::NoBlocks);
    }
    const auto record = BuildRecord();
    if (!record) {
        return static_cast<int>(SendResult::TooLarge);
    }
    const std::string reply = PostRecord(record->data(), record->size());
    const ReplyVerdict verdict = ReadReplyEnvelope(reply, platform::GetAnsiCodePage());
    // The reply text is kept only from a well-formed envelope; otherwise the text from an earlier
    // send remains.
    if (verdict.envelopeValid) {
        m_replyText = verdict.text;
    }
    return static_cast<int>(verdict.accepted ? SendResult::Accepted : SendResult::NotAccepted);
}

std::optional<std::vector<uint8_t>> BuildRecordBytes(const KInstallSerialize& publicBlock,
                                                     const KInstallSerialize& specificBlock) {
    const KInstallSerialize* blocks[] = {&publicBlock, &specificBlock};
    return Assemble(blocks);
}

}  // namespace zeph
