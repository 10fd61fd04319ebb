// The pages of the pre-decoded array: an anonymous mapping where the system
// has one (untouched pages stay unbacked), zeroed heap memory elsewhere and
// for a small array (see zeroedStretchSize).

#include "engine/runtime/vm_fast_array.h"

#include <cstdlib>
#include <new>

#if __has_include(<sys/mman.h>) && __has_include(<unistd.h>)
#include <sys/mman.h>
#include <unistd.h>
#define VORN_ZEROED_PAGES_MAPPED 1
#endif

namespace vorn::vm_detail {

void* reserveZeroedPages(std::size_t bytes) {
#ifdef VORN_ZEROED_PAGES_MAPPED
    if (zeroedStretchSize(bytes)) {
        void* const pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED) throw std::bad_alloc();
        return pages;
    }
#endif
    void* const pages = std::calloc(bytes, 1);
    if (!pages) throw std::bad_alloc();
    return pages;
}

void releaseZeroedPages(void* pages, std::size_t bytes) noexcept {
#ifdef VORN_ZEROED_PAGES_MAPPED
    if (zeroedStretchSize(bytes)) {
        munmap(pages, bytes);
        return;
    }
#endif
    (void)bytes;
    std::free(pages);
}

std::size_t zeroedStretchSize([[maybe_unused]] std::size_t bytes) {
#ifdef VORN_ZEROED_PAGES_MAPPED
    static const long page = sysconf(_SC_PAGESIZE);
    // Below one stretch of pages a mapping saves little memory, yet costs two
    // system calls and a page written for the first time, where the heap
    // mostly has room in pages already written (an empty script's array is a
    // few entries).
    const std::size_t stretch = page > 0 ? kZeroedStretchPages * std::size_t(page) : 0;
    return bytes >= stretch ? stretch : 0;
#else
    return 0;
#endif
}

void populateZeroedPages([[maybe_unused]] void* first, [[maybe_unused]] std::size_t bytes) noexcept {
#ifdef VORN_ZEROED_PAGES_MAPPED
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23; // Linux 5.14 on; older kernels refuse it
#endif
    // A refusal (an older kernel) leaves the pages to come on first write.
    madvise(first, bytes, MADV_POPULATE_WRITE);
#endif
}

} // namespace vorn::vm_detail
