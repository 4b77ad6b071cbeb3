#pragma once
// The buffers of the texture analysis: the grey picture, the feature bytes and
// the raw feature values. All come from malloc and go with free; a null
// buffer means the memory was not there, which the analysis reports instead
// of throwing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace texture {

struct FreeBuffer {
    void operator()(void* data) const noexcept { std::free(data); }
};
using ByteBuffer = std::unique_ptr<std::uint8_t[], FreeBuffer>;
using FloatBuffer = std::unique_ptr<float[], FreeBuffer>;

// Null when count * element size overflows or malloc fails. A count of 0
// still gives a (one-byte) buffer, so that null always means failure.
ByteBuffer AllocateBytes(std::size_t count);
FloatBuffer AllocateFloats(std::size_t count);

// For tests: the next `granted` allocations succeed and every later one
// fails, until the limit is lifted again. Counted across threads.
class ScopedAllocationLimit {
public:
    explicit ScopedAllocationLimit(long granted);
    ~ScopedAllocationLimit();
    ScopedAllocationLimit(const ScopedAllocationLimit&) = delete;
    ScopedAllocationLimit& operator=(const ScopedAllocationLimit&) = delete;
};

} // namespace texture
