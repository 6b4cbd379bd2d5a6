// Where routine frames live.
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "platform/time.h"

namespace gs::detail {

namespace {
// Frames in 64-byte classes carved from 64 KiB slabs, so routines made together lie together. Slabs
// are aligned to a cache line, so a frame's header and its scheduler's bookkeeping share one.
struct SlabFree {
    void operator()(std::byte* p) const { ::operator delete(p, std::align_val_t(64)); }
};
struct FramePool {
    static constexpr size_t kClass = 64, kSlab = 64 * 1024;
    std::vector<void*> free[64];
    std::vector<std::unique_ptr<std::byte, SlabFree>> slabs;
    std::byte* cur = nullptr;
    size_t left = 0;
};
FramePool& frame_pool() {
    static FramePool p;
    return p;
}
}  // namespace
void* routine_frame_alloc(std::size_t n) {
    size_t c = (n + FramePool::kClass - 1) / FramePool::kClass;
    if (c >= 64) return ::operator new(n);
    FramePool& p = frame_pool();
    if (!p.free[c].empty()) {
        void* r = p.free[c].back();
        p.free[c].pop_back();
        return r;
    }
    size_t bytes = c * FramePool::kClass;
    if (p.left < bytes) {
        p.slabs.emplace_back(static_cast<std::byte*>(::operator new(FramePool::kSlab, std::align_val_t(64))));
        p.cur = p.slabs.back().get();
        p.left = FramePool::kSlab;
    }
    void* r = p.cur;
    p.cur += bytes;
    p.left -= bytes;
    return r;
}
void routine_frame_free(void* ptr, std::size_t n) noexcept {
    size_t c = (n + FramePool::kClass - 1) / FramePool::kClass;
    if (c >= 64) return ::operator delete(ptr);
    frame_pool().free[c].push_back(ptr);
}

}  // namespace gs::detail
