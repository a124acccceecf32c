// Windows: the program's folder, paths and files through Win32, the loader reading the checked
// bytes from memory, the reasons in the system's words, and the few limits.
//
// The program's narrow strings are in the active code page, which the manifest makes UTF-8:
// Allegro hands back the program's path in it, so every name goes through CP_ACP.
#include <allegro.h>
#include <winalleg.h>  // Windows' own header, the way Allegro wants it: after allegro.h

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "sys/os.h"

namespace {

std::wstring wide(const std::string& text) {
    const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (n <= 0)
        return std::wstring();
    std::wstring out(std::size_t(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &out[0], n);
    out.resize(std::size_t(n - 1));
    return out;
}

// The name in the active code page; false when some character has no place in it.
bool narrow(const std::wstring& text, std::string& out) {
    // A legacy code page would put a look-alike for a missing letter: a name of another file.
    const bool utf8 = GetACP() == CP_UTF8;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL lossy = FALSE;
    const int n =
        WideCharToMultiByte(CP_ACP, flags, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return false;
    out.assign(std::size_t(n), '\0');
    WideCharToMultiByte(CP_ACP, flags, text.c_str(), -1, &out[0], n, nullptr,
                        utf8 ? nullptr : &lossy);
    out.resize(std::size_t(n - 1));
    return !lossy;
}

// Why a call failed: the errors a player meets most in the very words Linux uses, any other in
// Windows' own.
std::string reason_text(DWORD error) {
    int same = 0;
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
            same = ENOENT;
            break;
        case ERROR_ACCESS_DENIED:
            same = EACCES;
            break;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            same = ENOMEM;
            break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            same = ENOSPC;
            break;
        case ERROR_FILENAME_EXCED_RANGE:
            same = ENAMETOOLONG;
            break;
    }
    if (same)
        return std::strerror(same);
    wchar_t* message = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::wstring text = n ? std::wstring(message, n) : L"";
    LocalFree(message);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.'))
        text.pop_back();
    std::string line;
    if (text.empty() || !narrow(text, line))
        line = "Windows error " + std::to_string(error);
    return line;
}

HANDLE handle_of(OsFile file) {
    return reinterpret_cast<HANDLE>(file);
}

}  // namespace

// A program without a console has no standard descriptors to fill.
void os_open_standard_files() {}

// The main thread's stack is fixed when the program is linked; no limit of the user's shrinks it.
long long os_stack_limit() {
    return -1;
}

Shipping os_shipping() {
    return Shipping::zip_and_setup;
}

const char* os_program_file() {
    return "chromafall.exe";
}

// The program's path as Windows names it, however long, in UTF-16 as the system keeps it.
FolderTrouble os_path_beside_program(const char* name, std::string& path, std::string& reason) {
    std::wstring program(MAX_PATH + 1, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, &program[0], DWORD(program.size()));
        if (n == 0) {
            path = name;
            reason = reason_text(GetLastError());
            return FolderTrouble::unknown;
        }
        if (n < program.size()) {
            program.resize(n);
            break;
        }
        program.resize(program.size() * 2);
    }
    const std::wstring full = program.substr(0, program.find_last_of(L"\\/") + 1) + wide(name);
    if (!narrow(full, path)) {
        path = name;
        return FolderTrouble::code_page;
    }
    return FolderTrouble::none;
}

// Counted as Windows counts it, in UTF-16 units; MAX_PATH counts the terminating null.
PathLimit os_path_limit() {
    return {std::size_t(MAX_PATH - 1), "characters"};
}

std::size_t os_path_length(const std::string& path) {
    return wide(path).size();
}

// The attributes tell a folder from a file; no device or pipe has a name there that could be
// judged before it is opened.
std::string os_path_kind(const char* path, FileKind& kind) {
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return reason_text(GetLastError());
    kind = attributes & FILE_ATTRIBUTE_DIRECTORY ? FileKind::directory : FileKind::regular;
    return "";
}

// Others may read the file while it is read here, not write it.
std::string os_open_for_reading(const char* path, OsFile& file) {
    const HANDLE handle = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return reason_text(GetLastError());
    file = reinterpret_cast<OsFile>(handle);
    return "";
}

// Only a file on a disk is a regular file; a console, a pipe or a device is some other kind.
std::string os_open_file_kind(OsFile file, FileKind& kind) {
    if (GetFileType(handle_of(file)) != FILE_TYPE_DISK) {
        kind = FileKind::other;
        return "";
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle_of(file), &info))
        return reason_text(GetLastError());
    kind =
        info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? FileKind::directory : FileKind::regular;
    return "";
}

long os_read_some(OsFile file, unsigned char* into, std::size_t size, std::string& reason) {
    DWORD got = 0;
    if (!ReadFile(handle_of(file), into, DWORD(size), &got, nullptr)) {
        reason = reason_text(GetLastError());
        return -1;
    }
    return long(got);
}

void os_close(OsFile file) {
    CloseHandle(handle_of(file));
}

namespace {

// The checked bytes, read by Allegro's loader straight from memory (our Allegro's
// load_datafile_packfile): no copy of them is ever written to a disk.
struct MemoryFile {
    const FileBytes* bytes;
    std::size_t at;
};

MemoryFile& memory_of(void* userdata) {
    return *static_cast<MemoryFile*>(userdata);
}

int memory_close(void*) {
    return 0;
}

int memory_getc(void* userdata) {
    MemoryFile& file = memory_of(userdata);
    return file.at < file.bytes->size() ? (*file.bytes)[file.at++] : EOF;
}

int memory_ungetc(int c, void* userdata) {
    MemoryFile& file = memory_of(userdata);
    if (file.at == 0 || c == EOF)
        return EOF;
    return (*file.bytes)[--file.at];
}

long memory_read(void* into, long n, void* userdata) {
    MemoryFile& file = memory_of(userdata);
    const std::size_t count = std::min(std::size_t(n < 0 ? 0 : n), file.bytes->size() - file.at);
    std::memcpy(into, file.bytes->data() + file.at, count);
    file.at += count;
    return long(count);
}

int memory_putc(int, void*) {
    return EOF;
}

long memory_write(const void*, long, void*) {
    return 0;
}

// Forward only, as Allegro seeks in a file it reads.
int memory_seek(void* userdata, int offset) {
    MemoryFile& file = memory_of(userdata);
    if (offset < 0 || std::size_t(offset) > file.bytes->size() - file.at)
        return -1;
    file.at += std::size_t(offset);
    return 0;
}

int memory_eof(void* userdata) {
    const MemoryFile& file = memory_of(userdata);
    return file.at >= file.bytes->size();
}

int memory_error(void*) {
    return 0;
}

const PACKFILE_VTABLE memory_vtable = {memory_close, memory_getc, memory_ungetc,
                                       memory_read,  memory_putc, memory_write,
                                       memory_seek,  memory_eof,  memory_error};

}  // namespace

DATAFILE* os_load_datafile_bytes(const FileBytes& bytes, LoadTrouble& trouble) {
    trouble = LoadTrouble{};
    MemoryFile memory{&bytes, 0};
    PACKFILE* file = pack_fopen_vtable(&memory_vtable, &memory);
    if (!file) {
        trouble.step = LoadTrouble::load;
        trouble.error = ENOMEM;
        return nullptr;
    }
    errno = 0;
    *allegro_errno = 0;
    DATAFILE* data = load_datafile_packfile(file);
    const int error = *allegro_errno ? *allegro_errno : errno;
    pack_fclose(file);
    if (!data) {
        trouble.step = LoadTrouble::load;
        trouble.error = error;
    }
    return data;
}
