/*
 * Sets glibc's mmap threshold to 256 KiB; elsewhere it does nothing.
 */
#include "kelvora/allocator_tuning.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kelvora {

void tune_allocator() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}

}  // namespace kelvora
