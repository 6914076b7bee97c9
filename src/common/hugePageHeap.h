// The heap of the programs that hold big data sets. A set of 1024 FIDs of
// 32768 points is 805 MB in blocks of 256 KiB (one per channel and FID);
// malloc would map every such block by itself, and filling it would cost a
// page fault per 4 KiB, which on a busy machine takes longer than all the
// arithmetic of a Fourier transform. useHugePageHeap keeps these blocks in
// malloc's main heap and gives the heap transparent huge pages as it grows,
// so that a set costs one page fault per 2 MiB; the memory a freed set
// leaves at the top of the heap still goes back to the system.
//
// The programs call it once, first thing in main; it replaces the global
// operator new and delete of the program that links mirvale_heap (plain
// malloc and free, which also serve everything before the call). Builds
// with a sanitizer, and systems other than Linux with the GNU C library,
// keep the ordinary heap.
#pragma once

namespace mirvale {

void useHugePageHeap();

}  // namespace mirvale
