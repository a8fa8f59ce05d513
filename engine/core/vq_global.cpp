#include "engine/core/vq_global.h"

#include <cstdlib>

namespace VQ {

namespace {
int gMmx[2] = {0, 0};
int gSse[2] = {0, 0};
}  // namespace

void* VQGlobal::Alloc(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw ErrNoMemory;
    return p;
}
void* VQGlobal::Realloc(void* p, std::size_t n) {
    void* q = std::realloc(p, n ? n : 1);
    if (!q) throw ErrNoMemory;
    return q;
}
void* VQGlobal::AllocWork(std::size_t n) { return Alloc(n); }
void* VQGlobal::ReallocWork(void* p, std::size_t n) { return Realloc(p, n); }
void* VQGlobal::AllocBuffer(std::size_t n) { return AllocWork(n); }
void* VQGlobal::MallocNoThrow(std::size_t n) { return std::malloc(n); }
void VQGlobal::Free(void* p) { std::free(p); }

void VQGlobal::Throw(int code) { throw static_cast<Err>(code); }

bool VQGlobal::IsMMX(bool dflt) { return gMmx[0] ? true : dflt; }
bool VQGlobal::UseMMX() { return gMmx[0] != 0; }
bool VQGlobal::UseSSE() { return gSse[0] != 0; }
void VQGlobal::SetProcessorFlags(bool mmx, bool sse) {
    gMmx[0] = gMmx[1] = mmx ? 1 : 0;
    gSse[0] = gSse[1] = sse ? 1 : 0;
}

}  // namespace VQ
