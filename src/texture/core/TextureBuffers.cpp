/*
 * Allocates the analysis buffers with malloc, returning null when the byte size overflows or when
 * a test's allocation limit, shared across threads, is used up.
 */
#include "texture/core/TextureBuffers.h"

#include <atomic>
#include <limits>

namespace texture {
namespace {

// Negative: no limit.
std::atomic<long> allocations_left{-1};

bool Granted()
{
    long left = allocations_left.load();
    // A failed compare-exchange reloads left, so concurrent callers never take the same last
    // grant.
    while (left >= 0) {
        if (left == 0) return false;
        if (allocations_left.compare_exchange_weak(left, left - 1)) return true;
    }
    return true;
}

void* Allocate(std::size_t count, std::size_t size)
{
    // Checked before Granted, so an overflowing count uses up no grant.
    if (count > std::numeric_limits<std::size_t>::max() / size) return nullptr;
    if (!Granted()) return nullptr;
    return std::malloc(count == 0 ? 1 : count * size);
}

} // namespace

ByteBuffer AllocateBytes(std::size_t count) { return ByteBuffer(static_cast<std::uint8_t*>(Allocate(count, 1))); }

FloatBuffer AllocateFloats(std::size_t count)
{
    return FloatBuffer(static_cast<float*>(Allocate(count, sizeof(float))));
}

ScopedAllocationLimit::ScopedAllocationLimit(long granted) { allocations_left = granted < 0 ? 0 : granted; }

ScopedAllocationLimit::~ScopedAllocationLimit() { allocations_left = -1; }

} // namespace texture
