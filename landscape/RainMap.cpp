#include "landscape/RainMap.h"

#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// A walk reads three rows at a time, each a page or more apart on a large
// map: in large pages, where the system offers them, the walk's page
// look-ups stay cached.
void* AllocateZeroedPages(size_t bytes) {
    void* memory = nullptr;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr size_t kLargePage = size_t{2} << 20;
    if (bytes >= kLargePage) {
        const size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
        memory = std::aligned_alloc(kLargePage, rounded);
        if (memory) {
            madvise(memory, rounded, MADV_HUGEPAGE);
            std::memset(memory, 0, rounded);
        }
    }
#endif
    if (!memory) memory = std::calloc(bytes, 1);
    if (!memory) throw std::bad_alloc();
    return memory;
}
