// Preloaded into the game (LD_PRELOAD), makes one of the game's own allocations fail: the Nth
// call of malloc, calloc, realloc, new or new[] made from the game's executable or from the C++
// library working for it (Allegro and Xlib are C and never call it), where N is
// CHROMAFALL_FAIL_AT (none when unset or 0). The other libraries' allocations go through, unless
// CHROMAFALL_FAIL_ANY is set: then every allocation of the process counts; or CHROMAFALL_FAIL_IN
// names a library (a part of its file name, "libxcb.so"): then only its own calls count. At the
// exit, CHROMAFALL_ALLOC_COUNT names a file that gets how many own allocations there were, so that
// a test knows how many there are to fail. With CHROMAFALL_FAIL_TRACE set, the failing call's
// stack goes to stderr (to find, by hand, which library call a failure came from).
#include "e2e/fail_alloc.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

struct Code {
    std::uintptr_t lo, hi;
};
Code own_code[2] = {};  // the executable's code, the C++ library's
Code named_code = {};   // the code of the library CHROMAFALL_FAIL_IN names
const char* named = nullptr;
long fail_at = 0;
bool any_caller = false;
std::atomic<long> own_calls{0};

Code code_of(const dl_phdr_info* info) {
    Code code{0, 0};
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X))
            code = {info->dlpi_addr + segment.p_vaddr,
                    info->dlpi_addr + segment.p_vaddr + segment.p_memsz};
    }
    return code;
}

// The first object dl_iterate_phdr reports is the executable.
int find_own_code(dl_phdr_info* info, std::size_t, void* seen) {
    int& count = *static_cast<int*>(seen);
    if (named && std::strstr(info->dlpi_name, named))
        named_code = code_of(info);
    if (count++ == 0)
        own_code[0] = code_of(info);
    else if (std::strstr(info->dlpi_name, "libstdc++"))
        own_code[1] = code_of(info);
    return 0;
}

__attribute__((constructor)) void start() {
    if (std::getenv("CHROMAFALL_FAIL_TRACE")) {
        void* warm[4];
        backtrace(warm, 4);  // loads what it needs now, before any allocation is counted
    }
    named = std::getenv("CHROMAFALL_FAIL_IN");
    int seen = 0;
    dl_iterate_phdr(find_own_code, &seen);
    if (const char* n = std::getenv("CHROMAFALL_FAIL_AT"))
        fail_at = std::strtol(n, nullptr, 10);
    any_caller = std::getenv("CHROMAFALL_FAIL_ANY") != nullptr;
}

__attribute__((destructor)) void finish() {
    const char* name = std::getenv("CHROMAFALL_ALLOC_COUNT");
    if (!name)
        return;
    if (std::FILE* file = std::fopen(name, "w")) {
        std::fprintf(file, "%ld\n", own_calls.load());
        std::fclose(file);
    }
}

// Whether this call, made from `caller`, is the one to fail.
bool fails(void* caller) {
    const auto address = reinterpret_cast<std::uintptr_t>(caller);
    bool own = any_caller && own_code[0].hi != 0;
    if (named)
        own = address >= named_code.lo && address < named_code.hi;
    else
        for (const Code& code : own_code)
            own = own || (address >= code.lo && address < code.hi);
    if (!own)
        return false;
    const bool now = own_calls.fetch_add(1) + 1 == fail_at;
    if (now && std::getenv("CHROMAFALL_FAIL_TRACE")) {
        void* frames[40];
        const int n = backtrace(frames, 40);
        backtrace_symbols_fd(frames, n, 2);
    }
    return now;
}

void* new_block(std::size_t size, void* caller) {
    if (fails(caller))
        throw std::bad_alloc();
    void* block = __libc_malloc(size ? size : 1);
    if (!block)
        throw std::bad_alloc();
    return block;
}

}  // namespace

// These take the place of the C library's, declared by <cstdlib>.
void* malloc(std::size_t size) noexcept {
    if (fails(__builtin_return_address(0))) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept {
    if (fails(__builtin_return_address(0))) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size) noexcept {
    if (fails(__builtin_return_address(0))) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_realloc(block, size);
}

void* operator new(std::size_t size) {
    return new_block(size, __builtin_return_address(0));
}

void* operator new[](std::size_t size) {
    return new_block(size, __builtin_return_address(0));
}

void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete[](void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
