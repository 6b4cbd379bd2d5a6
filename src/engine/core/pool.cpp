/*
 * Hands out fixed-size slots for components of one type from chunks of 256, with one state byte
 * per slot. A freed slot is reused before an untouched one is taken, and a walk covers each chunk
 * up to its used mark. Freed slots stay below that mark with a zero byte, so a walker must test
 * the byte before it touches the memory.
 */
#include "engine/core/pool.h"

#include <cassert>
#include <new>
#include <tuple>

#include "platform/scene.h"

namespace gs::engine {

Pool::~Pool() {
    for (auto& ch : chunks_) {
        for (size_t i = 0; i < ch.used; ++i)
            if (ch.state[i] & detail::kStateLive)
                reinterpret_cast<Component*>(ch.mem + i * type_.pool.size)->~Component();
        ::operator delete(ch.mem, std::align_val_t(type_.pool.align));
    }
}

Component* Pool::create(uint8_t*& state) {
    uint32_t ci, ii;
    if (!free_.empty()) {
        std::tie(ci, ii) = free_.back();
        free_.pop_back();
    } else {
        // Only the last chunk can have untouched slots, because a new one is added only when it is
        // full.
        if (chunks_.empty() || chunks_.back().used == kChunk) {
            Chunk ch;
            ch.mem =
                static_cast<std::byte*>(::operator new(type_.pool.size* kChunk, std::align_val_t(type_.pool.align)));
            ch.state = std::make_unique<uint8_t[]>(kChunk);
            chunks_.push_back(std::move(ch));
        }
        ci = static_cast<uint32_t>(chunks_.size() - 1);
        ii = static_cast<uint32_t>(chunks_.back().used++);
    }
    Chunk& ch = chunks_[ci];
    Component* c = type_.pool.construct(ch.mem + ii * type_.pool.size);
    ch.state[ii] = detail::kStateLive;
    state = &ch.state[ii];
    return c;
}

void Pool::destroy(Component* c, uint8_t* state) {
    auto* mem = reinterpret_cast<std::byte*>(c);
    for (uint32_t ci = 0; ci < chunks_.size(); ++ci) {
        Chunk& ch = chunks_[ci];
        // Chunk memory stays put, so the address alone finds the slot: with 48-byte components,
        // 144 bytes past the start is index 3.
        if (mem >= ch.mem && mem < ch.mem + type_.pool.size * kChunk) {
            c->~Component();
            *state = 0;
            free_.push_back({ci, static_cast<uint32_t>((mem - ch.mem) / type_.pool.size)});
            return;
        }
    }
    assert(false && "component not in its pool");
}

void Pool::run(void (*fn)(std::byte*, const uint8_t*, size_t)) {
    // Index loop: a chunk added during the pass (instantiate in update) holds only components that
    // have not started, so they are not run; its state bytes read zero for now.
    for (size_t i = 0; i < chunks_.size(); ++i) fn(chunks_[i].mem, chunks_[i].state.get(), chunks_[i].used);
}

}  // namespace gs::engine
