/*
 * Reads a four-part version from an ELF file with libelf. The file is opened and handed to
 * elf_begin, and the byte order is taken from the identification bytes. FindInNotes then scans
 * each SHT_NOTE section and, only if none matched, each PT_NOTE segment. The first matching note
 * wins, and any failure along the way yields nothing.
 */
#include "platform/linux/uElfVersionNote.h"

#include <elf.h>
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace cv {
namespace {

// sizeof counts the terminating NUL, as n_namesz does, so the comparison below checks the name
// together with its terminator.
constexpr char NoteName[] = "Calvarin";
constexpr std::uint32_t NoteType = 1;

class TFd {
public:
    explicit TFd(int fd) : FFd(fd) {}
    ~TFd() {
        if (FFd >= 0)
            close(FFd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }

private:
    int FFd;
};

struct TElfEnd {
    void operator()(Elf* elf) const { elf_end(elf); }
};

bool LibElfReady() {
    // elf_version must precede every other libelf call; the function-local static runs it once per
    // process, and its initialisation is thread-safe.
    static const bool ready = elf_version(EV_CURRENT) != EV_NONE;
    return ready;
}

// Builds one part from two bytes in the file's order: the bytes 0x01 0x02 give 258 big-endian and
// 513 little-endian.
std::uint16_t Part(const unsigned char* bytes, bool bigEndian) {
    return bigEndian ? static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1])
                     : static_cast<std::uint16_t>(bytes[1] << 8 | bytes[0]);
}

// Searches one block of notes (a note section or segment, already in memory order).
std::optional<TFileVersion> FindInNotes(Elf_Data* data, bool bigEndian) {
    std::size_t offset = 0;
    GElf_Nhdr header{};
    std::size_t nameOffset = 0;
    std::size_t descOffset = 0;
    while (offset < data->d_size) {
        const std::size_t next = gelf_getnote(data, offset, &header, &nameOffset, &descOffset);
        // gelf_getnote returns 0 for a malformed or truncated note, which ends the scan of this
        // block.
        if (next == 0)
            break;
        const auto* bytes = static_cast<const unsigned char*>(data->d_buf);
        // Only the first eight description bytes are used; a note whose description is shorter is
        // passed over.
        if (header.n_type == NoteType && header.n_namesz == sizeof NoteName &&
            std::memcmp(bytes + nameOffset, NoteName, sizeof NoteName) == 0 && header.n_descsz >= 8) {
            const unsigned char* desc = bytes + descOffset;
            return TFileVersion{Part(desc, bigEndian), Part(desc + 2, bigEndian), Part(desc + 4, bigEndian),
                                Part(desc + 6, bigEndian)};
        }
        offset = next;
    }
    return std::nullopt;
}

} // namespace

std::optional<TFileVersion> ReadElfVersionNote(const std::string& path) {
    if (!LibElfReady())
        return std::nullopt;
    const TFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0)
        return std::nullopt;
    const std::unique_ptr<Elf, TElfEnd> elf(elf_begin(fd.Get(), ELF_C_READ, nullptr));
    if (!elf || elf_kind(elf.get()) != ELF_K_ELF)
        return std::nullopt;
    const char* ident = elf_getident(elf.get(), nullptr);
    if (!ident)
        return std::nullopt;
    const bool bigEndian = ident[EI_DATA] == ELFDATA2MSB;

    // The note sections first; a file stripped of its section headers still has its note segments.
    for (Elf_Scn* section = elf_nextscn(elf.get(), nullptr); section;
         section = elf_nextscn(elf.get(), section)) {
        GElf_Shdr sectionHeader{};
        if (!gelf_getshdr(section, &sectionHeader) || sectionHeader.sh_type != SHT_NOTE)
            continue;
        for (Elf_Data* data = elf_getdata(section, nullptr); data; data = elf_getdata(section, data)) {
            if (auto version = FindInNotes(data, bigEndian))
                return version;
        }
    }
    std::size_t segments = 0;
    // Without a readable program header count the segment pass cannot run, so the result is
    // nothing.
    if (elf_getphdrnum(elf.get(), &segments) != 0)
        return std::nullopt;
    for (std::size_t i = 0; i < segments; ++i) {
        GElf_Phdr segment{};
        if (!gelf_getphdr(elf.get(), static_cast<int>(i), &segment) || segment.p_type != PT_NOTE)
            continue;
        // Segments have no Elf_Scn, so their bytes are read straight from the file and typed as
        // note headers.
        Elf_Data* data = elf_getdata_rawchunk(elf.get(), static_cast<int64_t>(segment.p_offset),
                                              segment.p_filesz, ELF_T_NHDR);
        if (data) {
            if (auto version = FindInNotes(data, bigEndian))
                return version;
        }
    }
    return std::nullopt;
}

} // namespace cv
