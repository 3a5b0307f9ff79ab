#include "program_path.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <system_error>

namespace platform {
namespace {

std::filesystem::path ProgramFile() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

class TReadOnlyFile {
public:
    explicit TReadOnlyFile(const char* path) : fd_(open(path, O_RDONLY | O_CLOEXEC)) {}
    ~TReadOnlyFile() {
        if (fd_ >= 0) close(fd_);
    }
    TReadOnlyFile(const TReadOnlyFile&) = delete;
    TReadOnlyFile& operator=(const TReadOnlyFile&) = delete;

    template <typename T>
    bool Read(T& value, std::uint64_t offset) const {
        return fd_ >= 0 &&
               pread(fd_, &value, sizeof value, static_cast<off_t>(offset)) == static_cast<ssize_t>(sizeof value);
    }

private:
    int fd_;
};

// DT_RUNPATH of the program file, read from the file itself: the loader
// keeps its own copy private, and the one in memory may or may not have
// been relocated. The file of a running program stays what it was even
// when a newer one is installed under its name.
std::optional<std::string> ProgramRunpath() {
    const TReadOnlyFile file("/proc/self/exe");
    ElfW(Ehdr) header{};
    if (!file.Read(header, 0) || header.e_ident[EI_MAG0] != ELFMAG0 || header.e_ident[EI_MAG1] != ELFMAG1 ||
        header.e_ident[EI_MAG2] != ELFMAG2 || header.e_ident[EI_MAG3] != ELFMAG3 ||
        header.e_phentsize != sizeof(ElfW(Phdr)))
        return std::nullopt;

    std::optional<ElfW(Phdr)> dynamic;
    std::vector<ElfW(Phdr)> loads;
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment{};
        if (!file.Read(segment, header.e_phoff + i * sizeof segment)) return std::nullopt;
        if (segment.p_type == PT_DYNAMIC) dynamic = segment;
        if (segment.p_type == PT_LOAD) loads.push_back(segment);
    }
    if (!dynamic) return std::nullopt;

    std::optional<std::uint64_t> strtab;
    std::optional<std::uint64_t> runpath;
    for (std::uint64_t at = 0; at + sizeof(ElfW(Dyn)) <= dynamic->p_filesz; at += sizeof(ElfW(Dyn))) {
        ElfW(Dyn) entry{};
        if (!file.Read(entry, dynamic->p_offset + at) || entry.d_tag == DT_NULL) break;
        if (entry.d_tag == DT_STRTAB) strtab = entry.d_un.d_ptr;
        if (entry.d_tag == DT_RUNPATH) runpath = entry.d_un.d_val;
    }
    if (!strtab || !runpath) return std::nullopt;

    // The string table's address, as a place in the file.
    for (const ElfW(Phdr) & load : loads) {
        if (*strtab < load.p_vaddr || *strtab >= load.p_vaddr + load.p_filesz) continue;
        const std::uint64_t start = load.p_offset + (*strtab - load.p_vaddr) + *runpath;
        std::string text;
        for (char c = 0; text.size() < 65536 && file.Read(c, start + text.size()) && c != '\0';) text += c;
        return text;
    }
    return std::nullopt;
}

// `entry` with $ORIGIN (or ${ORIGIN}) replaced; nullopt when it names
// anything else the loader would expand ($LIB, $PLATFORM).
std::optional<std::string> Expanded(std::string entry, const std::string& origin) {
    for (const std::string token : {"${ORIGIN}", "$ORIGIN"}) {
        for (std::size_t at = entry.find(token); at != std::string::npos; at = entry.find(token, at + origin.size()))
            entry.replace(at, token.size(), origin);
    }
    if (entry.find('$') != std::string::npos) return std::nullopt;
    return entry;
}

}  // namespace

std::filesystem::path ProgramFolder() {
    const auto file = ProgramFile();
    return file.empty() ? std::filesystem::path(".") : file.parent_path();
}

std::filesystem::path ProgramFileName() { return ProgramFile().filename(); }

std::vector<std::filesystem::path> ProgramLibraryFolders() {
    std::vector<std::filesystem::path> folders;
    const std::optional<std::string> runpath = ProgramRunpath();
    const std::filesystem::path program = ProgramFile();
    if (!runpath || program.empty()) return folders;
    const std::string origin = program.parent_path().string();
    std::size_t from = 0;
    for (;;) {
        const std::size_t colon = runpath->find(':', from);
        const auto entry = Expanded(runpath->substr(from, colon - from), origin);
        if (entry && !entry->empty() && (*entry)[0] == '/') {
            folders.push_back(std::filesystem::path(*entry).lexically_normal());
        }
        if (colon == std::string::npos) break;
        from = colon + 1;
    }
    return folders;
}

}  // namespace platform
