#pragma once
// The largest single allocation made while a watch is alive, through the
// address sanitizer's allocation hooks: how a test counts the work a hostile
// input costs without timing it. Other builds watch nothing (Watched()
// false, Bytes() 0). One watch at a time.
#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));
#endif

namespace platform::testing {

class LargestAllocation {
public:
    LargestAllocation() {
        Install();
        Largest().store(0);
        Watching().store(true);
    }
    ~LargestAllocation() { Watching().store(false); }
    LargestAllocation(const LargestAllocation&) = delete;
    LargestAllocation& operator=(const LargestAllocation&) = delete;

    std::size_t Bytes() const { return Largest().load(); }
    static constexpr bool Watched() {
#if defined(__SANITIZE_ADDRESS__)
        return true;
#else
        return false;
#endif
    }

private:
    static std::atomic<bool>& Watching() {
        static std::atomic<bool> watching{false};
        return watching;
    }
    static std::atomic<std::size_t>& Largest() {
        static std::atomic<std::size_t> largest{0};
        return largest;
    }
    static void Note(const volatile void*, std::size_t size) {
        if (!Watching().load(std::memory_order_relaxed)) return;
        std::size_t seen = Largest().load(std::memory_order_relaxed);
        while (size > seen && !Largest().compare_exchange_weak(seen, size)) {
        }
    }
    static void Freed(const volatile void*) {}
    static void Install() {
#if defined(__SANITIZE_ADDRESS__)
        static const bool installed = (__sanitizer_install_malloc_and_free_hooks(Note, Freed), true);
        (void)installed;
#endif
    }
};

}  // namespace platform::testing
