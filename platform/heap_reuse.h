#pragma once
// Pictures are worked on in large buffers that a filter or a tool frees at
// the end of a run and asks for again on the next one. Left to its defaults
// the C library hands such buffers back to the system and every run faults
// their pages in afresh; the program keeps them instead.

namespace platform {

// Large allocations come from the heap and freed memory stays in the process
// up to kKeptFreeBytes. True when the C library took the settings (a
// sanitizer's allocator, for one, does not).
bool KeepFreedMemoryForReuse();

inline constexpr int kKeptFreeBytes = 256 << 20;

}  // namespace platform
