#pragma once
// A byte vector for buffers that are written over at once (a file's contents, record
// images): growing it leaves the new bytes unset instead of zeroing them first.
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace runtime {

// The allocator: the value-initialization that growth asks for is left undone.
template <typename T>
struct UnsetOnGrowth : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UnsetOnGrowth<U>;
    };
    UnsetOnGrowth() = default;
    template <typename U>
    UnsetOnGrowth(const UnsetOnGrowth<U>&) noexcept {}
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using ByteBuffer = std::vector<char, UnsetOnGrowth<char>>;

}  // namespace runtime
