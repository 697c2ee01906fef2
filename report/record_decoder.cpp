/*
 * Decodes a report record and checks it strictly. The header must give the right length, the
 * version, a block count of two and a matching CRC-32. A public block must come first, then a
 * second block whose table is known, with no bytes after it. Each block is read field by field
 * from its table's layout. The first failure gives a DecodeError and a reason naming the field and
 * offset, and leaves the record empty. A decoded record can be rendered as JSON, or reduced to its
 * public columns or its field values alone.
 */
#include "report/record_decoder.h"

#include <charconv>

#include "base/crc32.h"
#include "base/format.h"
#include "base/strings.h"
#include "report/install_report.h"

namespace zeph {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// A bounds-checked cursor: Take never moves past the end, so Left cannot underflow, and a failed
// take leaves the position unchanged.
class Reader {
  public:
    explicit Reader(std::span<const uint8_t> bytes, size_t pos) : m_bytes(bytes), m_pos(pos) {}

    size_t Pos() const { return m_pos; }
    size_t Left() const { return m_bytes.size() - m_pos; }

    bool Take(size_t n, std::span<const uint8_t>& out) {
        if (Left() < n) {
            return false;
        }
        out = m_bytes.subspan(m_pos, n);
        m_pos += n;
        return true;
    }

    // Two bytes, little-endian: 0x34 0x12 reads as 0x1234.
    bool TakeU16(uint32_t& value) {
        std::span<const uint8_t> b;
        if (!Take(2, b)) {
            return false;
        }
        value = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8;
        return true;
    }

  private:
    std::span<const uint8_t> m_bytes;
    size_t m_pos;
};

struct BlockFailure {
    DecodeError error = DecodeError::None;
    std::string reason;
};

// Numbers fields from 1 for messages, while index is the zero-based position in the table's
// layout.
std::string FieldLabel(const TableSpec& table, size_t index) {
    return Format("field %zu (%.*s, %.*s) of table %u", index + 1,
                  static_cast<int>(table.fields[index].name.size()),
                  table.fields[index].name.data(),
                  static_cast<int>(FieldKindName(table.fields[index].kind).size()),
                  FieldKindName(table.fields[index].kind).data(), table.number);
}

// Reads the rest of one block (its table number already read) by its field
// list.
BlockFailure ReadBlock(Reader& in, const TableSpec& table, std::vector<FieldValue>& out) {
    // All Bit fields of a block share one bitmap that comes straight after the table number, ahead
    // of the other fields, wherever the bit fields sit among them.
    const size_t bitCount = table.BitCount();
    std::span<const uint8_t> bitmap;
    if (!in.Take((bitCount + 7) / 8, bitmap)) {
        return {DecodeError::TruncatedField,
                Format("truncated bitmap of table %u at offset %zu", table.number, in.Pos())};
    }
    // Bits past the last used one must be zero: with 3 bit fields the bitmap is one byte and its
    // top five bits must be clear. With no bit fields the bitmap is empty and back() is never
    // reached.
    if (bitCount % 8 != 0 && (bitmap.back() >> (bitCount % 8)) != 0) {
        return {DecodeError::BitPadding,
                Format("unused bits of the bitmap of table %u are set", table.number)};
    }

    size_t bitIndex = 0;
    out.reserve(table.fields.size());
    for (size_t i = 0; i < table.fields.size(); ++i) {
        const FieldSpec& layout = table.fields[i];
        FieldValue value{layout.name, layout.kind, 0, {}};
        const size_t offset = in.Pos();
        std::span<const uint8_t> b;
        bool whole = true;
        switch (layout.kind) {
            case FieldKind::Bit:
                // Each Bit field takes the next bitmap bit, lowest first, and consumes no bytes of
                // the block.
                value.number = (bitmap[bitIndex / 8] >> (bitIndex % 8)) & 1;
                ++bitIndex;
                break;
            case FieldKind::U8:
                whole = in.Take(1, b);
                if (whole) {
                    value.number = b[0];
                }
                break;
            case FieldKind::U16: {
                uint32_t v = 0;
                whole = in.TakeU16(v);
                value.number = v;
                break;
            }
            case FieldKind::I32:
                whole = in.Take(4, b);
                if (whole) {
                    const uint32_t v =
                        static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                        static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
                    // The four bytes are little-endian and signed: FF FF FF FF becomes -1.
                    value.number = static_cast<int32_t>(v);
                }
                break;
            case FieldKind::Text: {
                uint32_t count = 0;
                // A 16-bit byte count, then that many bytes, each XORed with kTextXor to recover
                // the text, which must then be valid UTF-8.
                whole = in.TakeU16(count) && in.Take(count, b);
                if (whole) {
                    value.text.resize(count);
                    for (size_t k = 0; k < count; ++k) {
                        value.text[k] = static_cast<char>(b[k] ^ kTextXor);
                    }
                    if (!IsValidUtf8(value.text)) {
                        return {
                            DecodeError::BadText,
                            FieldLabel(table, i) + Format(" at offset %zu is not UTF-8", offset)};
                    }
                }
                break;
            }
            case FieldKind::Id16: {
                uint32_t count = 0;
                whole = in.TakeU16(count);
                // The stated count must be exactly 16; the 16 bytes become 32 uppercase hex
                // digits, so 0xAB gives "AB".
                if (whole && count != 16) {
                    return {DecodeError::BadIdentifier,
                            FieldLabel(table, i) + Format(" states %u bytes, not 16", count)};
                }
                whole = whole && in.Take(16, b);
                if (whole) {
                    value.text.resize(32);
                    for (size_t k = 0; k < 16; ++k) {
                        value.text[2 * k] = kHexDigits[b[k] >> 4];
                        value.text[2 * k + 1] = kHexDigits[b[k] & 0xF];
                    }
                }
                break;
            }
        }
        // A short read in any case above ends here with TruncatedField and the offset where the
        // field began.
        if (!whole) {
            return {DecodeError::TruncatedField,
                    "truncated " + FieldLabel(table, i) + Format(" at offset %zu", offset)};
        }
        out.push_back(std::move(value));
    }
    return {};
}

void AppendJsonValue(std::string& out, const FieldValue& value) {
    if (value.IsText()) {
        AppendJsonQuoted(out, value.text);
    } else {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value.number).ptr;
        out.append(digits, end);
    }
}

// Pretty output puts each member on its own line, indented two spaces past indent, and the closing
// brace on a line at indent. An empty object stays {} in either layout.
void AppendJsonObject(std::string& out, const std::vector<FieldValue>& fields, bool pretty,
                      const char* indent) {
    out += '{';
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        if (pretty) {
            out += '\n';
            out += indent;
            out += "  ";
        }
        AppendJsonQuoted(out, fields[i].name);
        out += pretty ? ": " : ":";
        AppendJsonValue(out, fields[i]);
    }
    if (pretty && !fields.empty()) {
        out += '\n';
        out += indent;
    }
    out += '}';
}

// Linear search where the first match wins; null when the name is absent.
const FieldValue* FindField(const std::vector<FieldValue>& fields, std::string_view name) {
    for (const auto& field : fields) {
        if (field.name == name) {
            return &field;
        }
    }
    return nullptr;
}

}  // namespace

const FieldValue* DecodedRecord::PublicField(std::string_view name) const {
    return FindField(publicFields, name);
}

const FieldValue* DecodedRecord::Field(std::string_view name) const {
    return FindField(fields, name);
}

DecodeResult DecodeRecord(std::span<const uint8_t> bytes) {
    DecodeResult result;
    // Every failure clears the record, so a caller never sees half-decoded fields alongside an
    // error.
    auto fail = [&result](DecodeError error, std::string reason) {
        result.error = error;
        result.reason = std::move(reason);
        result.record = {};
        return result;
    };

    if (bytes.size() < kRecordHeaderBytes) {
        return fail(DecodeError::TooShort,
                    Format("%zu bytes: shorter than the 10-byte header", bytes.size()));
    }
    // The 16-bit little-endian length must equal the whole record, header included.
    const size_t stated = static_cast<size_t>(bytes[0]) | static_cast<size_t>(bytes[1]) << 8;
    if (stated != bytes.size()) {
        return fail(
            DecodeError::LengthMismatch,
            Format("the header states %zu bytes, the record has %zu", stated, bytes.size()));
    }
    if (bytes[2] != kRecordVersionMajor || bytes[3] != kRecordVersionMinor) {
        return fail(DecodeError::BadVersion,
                    Format("version bytes %u %u, expected 2 1", bytes[2], bytes[3]));
    }
    const unsigned blocks = static_cast<unsigned>(bytes[4]) | static_cast<unsigned>(bytes[5]) << 8;
    if (blocks != 2) {
        return fail(DecodeError::BadBlockCount,
                    Format("the header states %u blocks, expected 2", blocks));
    }
    const uint32_t crc = static_cast<uint32_t>(bytes[6]) | static_cast<uint32_t>(bytes[7]) << 8 |
                         static_cast<uint32_t>(bytes[8]) << 16 |
                         static_cast<uint32_t>(bytes[9]) << 24;
    // The CRC covers everything after the header, the same range that Assemble and Patch compute.
    const uint32_t computed = Crc32(bytes.subspan(kRecordHeaderBytes));
    if (crc != computed) {
        return fail(DecodeError::CrcMismatch,
                    Format("CRC-32 stated 0x%08X, computed 0x%08X", crc, computed));
    }
    result.record.length = static_cast<uint16_t>(stated);
    result.record.crc = crc;

    Reader in(bytes, kRecordHeaderBytes);
    uint32_t table = 0;
    if (!in.TakeU16(table)) {
        return fail(DecodeError::TruncatedField, "truncated table number of the first block");
    }
    // The first block must be the public table; only the second may be any known table.
    if (table != TableNumber(ReportTable::Public)) {
        return fail(DecodeError::NotPublicFirst,
                    Format("the first block is table %u, not the public block 4", table));
    }
    BlockFailure failure = ReadBlock(in, PublicTableSpec(), result.record.publicFields);
    if (failure.error != DecodeError::None) {
        return fail(failure.error, std::move(failure.reason));
    }

    if (!in.TakeU16(table)) {
        return fail(DecodeError::TruncatedField,
                    Format("truncated table number of the second block at offset %zu", in.Pos()));
    }
    const TableSpec* layout = FindTableSpec(static_cast<uint16_t>(table));
    if (layout == nullptr) {
        return fail(DecodeError::UnknownTable, Format("unknown table %u", table));
    }
    result.record.tableNumber = layout->number;
    result.record.tableName = layout->name;
    failure = ReadBlock(in, *layout, result.record.fields);
    if (failure.error != DecodeError::None) {
        return fail(failure.error, std::move(failure.reason));
    }
    // Bytes left over after the second block's fields fail the record rather than being ignored.
    if (in.Left() != 0) {
        return fail(DecodeError::TrailingBytes, Format("%zu bytes after the last field of table %u",
                                                       in.Left(), layout->number));
    }
    return result;
}

// A field absent from the public block leaves its column at the default. client_time goes back
// through int32_t to undo the signed reading of I32, so -1 becomes 4294967295.
PublicColumns PublicBlockColumns(const DecodedRecord& record) {
    PublicColumns columns;
    columns.tableNumber = record.tableNumber;
    if (const auto* f = record.PublicField("cid")) {
        columns.cid = static_cast<int32_t>(f->number);
    }
    if (const auto* f = record.PublicField("tid")) {
        columns.tid = static_cast<int32_t>(f->number);
    }
    if (const auto* f = record.PublicField("kid")) {
        columns.kid = static_cast<int32_t>(f->number);
    }
    if (const auto* f = record.PublicField("idex")) {
        columns.idex = f->text;
    }
    if (const auto* f = record.PublicField("client_time")) {
        columns.clientTime = static_cast<uint32_t>(static_cast<int32_t>(f->number));
    }
    return columns;
}

// Values only, in layout order and without names: texts quoted, numbers in decimal.
std::string FieldsJsonArray(const DecodedRecord& record) {
    std::string out;
    out.reserve(256);
    out += '[';
    for (size_t i = 0; i < record.fields.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        AppendJsonValue(out, record.fields[i]);
    }
    out += ']';
    return out;
}

std::string RecordToJson(const DecodedRecord& record, cf::BkJson::Layout layout) {
    const bool pretty = layout == cf::BkJson::Layout::Pretty;
    const char* nl = pretty ? "\n  " : "";
    const char* colon = pretty ? ": " : ":";
    std::string out = "{";
    out += Format("%s\"length\"%s%u,", nl, colon, record.length);
    // The CRC is written as eight uppercase hex digits inside a JSON string, not as a number.
    out += Format("%s\"crc\"%s\"%08X\",", nl, colon, record.crc);
    out += Format("%s\"table_no\"%s%u,", nl, colon, record.tableNumber);
    out += Format("%s\"table\"%s", nl, colon) + JsonQuote(record.tableName) + ",";
    out += Format("%s\"public\"%s", nl, colon);
    AppendJsonObject(out, record.publicFields, pretty, pretty ? "  " : "");
    out += ",";
    out += Format("%s\"fields\"%s", nl, colon);
    AppendJsonObject(out, record.fields, pretty, pretty ? "  " : "");
    out += pretty ? "\n}" : "}";
    return out;
}

std::string JsonQuote(std::string_view utf8) {
    std::string out;
    AppendJsonQuoted(out, utf8);
    return out;
}

void AppendJsonQuoted(std::string& out, std::string_view utf8) {
    out += '"';
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += Format("\\u%04X", c);
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

}  // namespace zeph
