/*
 * Pins glibc's mmap threshold at 128 KiB and its arenas at four.
 */
#include "platform/vcl/heap.h"

#include <malloc.h>

namespace vcl {

void TuneHeap() {
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_ARENA_MAX, 4);
}

}  // namespace vcl
