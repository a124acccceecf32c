// The C library's own allocation calls, which fail_alloc.cpp's malloc, calloc and realloc hand
// on to when a call is not the one to fail.
#pragma once

#include <cstddef>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
}
