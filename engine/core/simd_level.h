#pragma once
// The level that chooses the block kernels' paths: above 8 they take their
// packed forms. The filter composition sets it to the target's sample depth
// for one run. It is per thread, since art filters run on a worker.

namespace VQ {

inline constexpr int kDefaultSimdLevel = 16;

int GetSimdLevel();
void SetSimdLevel(int level);

// Sets the level for a scope and puts the old one back.
class ScopedSimdLevel {
public:
    explicit ScopedSimdLevel(int level) : saved_(GetSimdLevel()) { SetSimdLevel(level); }
    ScopedSimdLevel(const ScopedSimdLevel&) = delete;
    ScopedSimdLevel& operator=(const ScopedSimdLevel&) = delete;
    ~ScopedSimdLevel() { SetSimdLevel(saved_); }

private:
    int saved_;
};

}  // namespace VQ
