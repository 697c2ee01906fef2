// zephctl pack and unpack: the channel's resource packet on a copy of the
// installer, and its contents back out with the installer's own reader.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "app/packet_reader.h"
#include "app/packet_writer.h"
#include "app/seven_zip_extract.h"
#include "base/log.h"
#include "base/strings.h"
#include "platform/machine/paths.h"
#include "tools/command.h"

namespace zephctl {
namespace {

namespace fs = std::filesystem;

// Help for pack; the header fields and the marker it names are chosen inside AttachPacket, and
// RunPack only reports which was used.
const char kPackHelp[] =
    "usage: zephctl pack --installer BIN --res DIR --out FILE\n"
    "\n"
    "Writes a copy of the installer BIN with the channel's resource packet\n"
    "appended. Every file below DIR goes into one solid LZMA 7z archive under\n"
    "its path relative to DIR (so DIR holds install_res/installconfig.ini,\n"
    "install_res/6000.xml, ...). The archive becomes entry 0 of a \"zzd.\"\n"
    "packet; the packet's offset is written into the installer's header (the\n"
    "ELF padding bytes 12-15 of e_ident, or the PE TimeDateStamp) and after\n"
    "a marker at the end of the file. A packet BIN already carries is\n"
    "replaced. The channel identifier may also go into the file name, as in\n"
    "setup_222_f716_k0001_ch0.exe.\n"
    "\n"
    "  --installer BIN  the installer program (zephsetup)\n"
    "  --res DIR        the folder whose files make the packet\n"
    "  --out FILE       the installer to write (made executable)\n";

const char kUnpackHelp[] =
    "usage: zephctl unpack FILE --to DIR\n"
    "\n"
    "Finds the resource packet in FILE exactly as the installer does (header\n"
    "field first, then the marker), checks entry 0's CRC and unpacks the 7z\n"
    "archive into DIR with the installer's own extractor. Items whose names\n"
    "would leave DIR are skipped and named on standard error.\n"
    "\n"
    "  FILE      an installer with a packet\n"
    "  --to DIR  where to unpack (created when missing)\n";

// Fails when the file cannot be opened or when reading hits a stream error; a file that reads
// fully, even an empty one, succeeds.
bool ReadHostFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Collects the regular files below `root` in name order, so that the same
// folder always gives the same archive.
bool CollectFiles(const fs::path& root, std::vector<zeph::PacketFile>& files, std::string& error) {
    // One error_code serves both the directory walk and the per-entry checks; the loop stops as
    // soon as it is set.
    std::error_code ec;
    std::vector<fs::path> paths;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec)) {
            paths.push_back(it->path());
        }
    }
    if (ec) {
        error = "cannot list " + root.string() + ": " + ec.message();
        return false;
    }
    // Sorting full paths gives a fixed order whatever order the file system lists them in, which
    // the comment above relies on for a repeatable archive.
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
        zeph::PacketFile file;
        // generic_string uses '/' separators, so a file is stored as install_res/6000.xml on every
        // host.
        file.name = fs::relative(path, root, ec).generic_string();
        if (ec || !ReadHostFile(path.string(), file.bytes)) {
            error = "cannot read " + path.string();
            return false;
        }
        files.push_back(std::move(file));
    }
    // An empty or file-less folder is refused, so no packet without entries is ever built.
    if (files.empty()) {
        error = "no files in " + root.string();
        return false;
    }
    return true;
}

bool WriteExecutable(const std::string& path, const std::string& bytes, std::string& error) {
    // Written beside the target and renamed, so a failure leaves no half installer.
    const std::string temp = path + ".tmp";
    {
        // On a failed write the temporary file is removed, so no partial PATH.tmp is left behind.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            error = "cannot write " + path;
            std::error_code ignored;
            fs::remove(temp, ignored);
            return false;
        }
    }
    std::error_code ec;
    // Sets mode 0755 (all rights for the owner, read and execute for group and others) on the
    // temporary file, so the installer is executable as soon as the rename makes it appear.
    fs::permissions(temp,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    ec);
    fs::rename(temp, path, ec);
    if (ec) {
        error = "cannot write " + path + ": " + ec.message();
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

int RunPack(const Args& input) {
    // Help is handled before any parsing, so "--help" is never mistaken for an unknown option.
    if (WantsHelp(input, kPackHelp)) {
        return 0;
    }
    Args args = input;
    std::string installer, res, out, error;
    TakeOption(args, "--installer", installer);
    TakeOption(args, "--res", res);
    TakeOption(args, "--out", out);
    if (!NoOptionsLeft(args, error)) {
        return Fail(error);
    }
    if (!args.empty()) {
        return Fail("unexpected argument " + args.front());
    }
    if (installer.empty() || res.empty() || out.empty()) {
        return Fail("pack needs --installer, --res and --out (see zephctl pack --help)");
    }
    std::string image;
    if (!ReadHostFile(installer, image)) {
        return Fail("cannot read " + installer);
    }
    std::vector<zeph::PacketFile> files;
    if (!CollectFiles(res, files, error)) {
        return Fail(error);
    }
    // All collected files go into one archive; on failure the builder sets the error that is
    // printed.
    const auto archive = zeph::Build7zArchive(files, error);
    if (!archive) {
        return Fail(error);
    }
    zeph::OffsetField field = zeph::OffsetField::None;
    // The packet has exactly one entry, the archive, which makes it entry 0, the one unpack reads
    // back. field reports where the offset was written.
    const auto packed =
        zeph::AttachPacket(std::move(image), zeph::BuildPacket({*archive}), &field, error);
    if (!packed || !WriteExecutable(out, *packed, error)) {
        return Fail(error);
    }
    // Maps the reported field to words for the summary; None means only the marker at the end of
    // the file carries the offset.
    const char* where = field == zeph::OffsetField::Elf  ? "ELF header"
                        : field == zeph::OffsetField::Pe ? "PE header"
                                                         : "marker only";
    std::printf("%s: %zu files, archive %zu bytes, offset in the %s\n", out.c_str(), files.size(),
                archive->size(), where);
    return 0;
}

// Shows the extractor's log lines (skipped names) to the operator.
class StderrLog : public zeph::LogSink {
  public:
    // Installs itself as the global log sink for its lifetime and puts the previous sink back on
    // destruction; copying is deleted because two copies would restore the sink twice.
    StderrLog() : m_previous(zeph::GetLogSink()) { zeph::SetLogSink(this); }
    ~StderrLog() override { zeph::SetLogSink(m_previous); }
    StderrLog(const StderrLog&) = delete;
    StderrLog& operator=(const StderrLog&) = delete;
    void Write(std::string_view message) override {
        std::fprintf(stderr, "zephctl: %.*s\n", static_cast<int>(message.size()), message.data());
    }

  private:
    zeph::LogSink* m_previous;
};

// Converts a host path to the Windows form the installer's reader and extractor take; it is used
// for both the input file and the target folder.
std::optional<std::u16string> WindowsFolder(const std::string& hostPath) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(hostPath, ec);
    if (ec) {
        return std::nullopt;
    }
    return zeph::platform::ToWindowsPath(absolute.string());
}

int RunUnpack(const Args& input) {
    if (WantsHelp(input, kUnpackHelp)) {
        return 0;
    }
    Args args = input;
    std::string to, error;
    TakeOption(args, "--to", to);
    if (!NoOptionsLeft(args, error)) {
        return Fail(error);
    }
    // Exactly one positional argument, the installer file, plus a non-empty --to.
    if (args.size() != 1 || to.empty()) {
        return Fail("unpack needs FILE and --to DIR (see zephctl unpack --help)");
    }
    const std::string& file = args.front();
    const auto windowsFile = WindowsFolder(file);
    std::error_code ec;
    // The folder is created before its path is converted; a create error is checked together with
    // the conversions.
    fs::create_directories(to, ec);
    const auto windowsTo = WindowsFolder(to);
    if (!windowsFile || !windowsTo || ec) {
        // When the file path converted, the failure lies with --to or with creating it, so the
        // message names that folder.
        return Fail("cannot reach " + (windowsFile ? to : file));
    }
    zeph::PacketReader reader;
    if (!reader.Open(*windowsFile)) {
        return Fail("cannot read " + file);
    }
    // The header field is tried first and the marker only when it fails, in the same order the
    // installer uses.
    if (!reader.LocateByHeader() && !reader.LocateByMarker()) {
        return Fail(file + " carries no packet");
    }
    uint32_t length = 0;
    // length is filled through the reference; a null pointer covers a missing entry, a short entry
    // and a CRC mismatch alike.
    const uint8_t* data = reader.GetPacketData(0, length);
    if (data == nullptr) {
        return Fail("entry 0 of the packet is missing, cut short or fails its CRC check");
    }
    zeph::C7zExtractImpl extractor;
    // Created just before extraction so the extractor's messages go to standard error; the
    // previous sink comes back when the function returns.
    StderrLog log;  // names the items the extractor skips
    // A non-zero result from Extract means the archive could not be opened or unpacked.
    if (extractor.Extract(data, length, *windowsTo) != 0) {
        return Fail("entry 0 is not a 7z archive the installer can open");
    }
    std::printf("unpacked %u bytes of archive into %s\n", length, to.c_str());
    return 0;
}

}  // namespace

ZEPH_COMMAND("pack", "append a channel's resource packet to a copy of the installer", RunPack,
             kPackHelp);
ZEPH_COMMAND("unpack", "extract an installer's resource packet with the installer's reader",
             RunUnpack, kUnpackHelp);

}  // namespace zephctl
