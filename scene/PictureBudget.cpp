/*
 * Counts the bytes charged for pictures against one limit shared by the whole process, reading and
 * changing both under a single lock. A TPictureCharge adds its bytes to the total in Take and
 * subtracts the same number in Release.
 */
#include "scene/PictureBudget.h"

#include <cmath>
#include <mutex>

#include "base/Exceptions.h"

namespace {

struct Budget {
    std::mutex lock;
    std::uint64_t limit = static_cast<std::uint64_t>(kDefaultPictureMemoryMegabytes) << 20;
    std::uint64_t used = 0;
};

Budget& TheBudget() {
    static Budget budget;
    return budget;
}

}  // namespace

void SetPictureMemoryBudget(double megabytes) {
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(megabytes >= 1 && megabytes <= kMaxPictureMemoryMegabytes))
        throw Exception("The picture memory must be 1 to " + std::to_string(static_cast<long>(kMaxPictureMemoryMegabytes)) +
                        " megabytes, not " + std::to_string(megabytes));
    Budget& budget = TheBudget();
    std::lock_guard guard(budget.lock);
    budget.limit = static_cast<std::uint64_t>(std::llround(megabytes * (1 << 20)));
}

std::uint64_t PictureMemoryBudget() {
    Budget& budget = TheBudget();
    std::lock_guard guard(budget.lock);
    return budget.limit;
}

std::uint64_t PictureMemoryInUse() {
    Budget& budget = TheBudget();
    std::lock_guard guard(budget.lock);
    return budget.used;
}

std::uint64_t PictureMemoryLeft() {
    Budget& budget = TheBudget();
    std::lock_guard guard(budget.lock);
    // Lowering the limit leaves existing charges alone, so used can exceed it and the subtraction
    // would wrap.
    return budget.used < budget.limit ? budget.limit - budget.used : 0;
}

std::string MegabytesText(std::uint64_t bytes) {
    return std::to_string((bytes + (1 << 19)) >> 20) + " MB";
}

bool TPictureCharge::Take(std::uint64_t bytes) {
    // Must come before the guard, since Release locks the same non-recursive mutex. The old charge
    // is gone even when the new one is refused.
    Release();
    Budget& budget = TheBudget();
    std::lock_guard guard(budget.lock);
    // Testing bytes first keeps limit - bytes from wrapping. With limit 100 and used 70, a request
    // for 40 fails because 70 > 60.
    if (bytes > budget.limit || budget.used > budget.limit - bytes) return false;
    budget.used += bytes;
    bytes_ = bytes;
    return true;
}

TPictureCharge& TPictureCharge::operator=(TPictureCharge&& other) noexcept {
    if (this != &other) {
        Release();
        bytes_ = other.bytes_;
        other.bytes_ = 0;
    }
    return *this;
}

void TPictureCharge::Release() {
    if (bytes_ == 0) return;
    Budget& budget = TheBudget();
    std::lock_guard guard(budget.lock);
    budget.used -= bytes_;
    bytes_ = 0;
}
