#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/reflect.h"
#include "platform/scene.h"

namespace gs::engine {

/// Chunked storage of one component type: addresses never move, and per-frame calls walk each
/// chunk's state bytes and call the type's method directly.
class Pool {
public:
    static constexpr size_t kChunk = 256;
    explicit Pool(const TypeInfo& type) : type_(type) {}
    ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    /// Constructs a component; `state` receives the address of its state byte.
    Component* create(uint8_t*& state);
    void destroy(Component* c, uint8_t* state);
    void run(void (*fn)(std::byte*, const uint8_t*, size_t));
    template <class F>
    void for_each_live(F&& f) {
        for (auto& ch : chunks_)
            for (size_t i = 0; i < ch.used; ++i)
                if (ch.state[i] & detail::kStateLive) f(reinterpret_cast<Component*>(ch.mem + i * type_.pool.size));
    }
    const TypeInfo& type() const { return type_; }

private:
    struct Chunk {
        std::byte* mem = nullptr;
        std::unique_ptr<uint8_t[]> state;
        size_t used = 0;
    };
    const TypeInfo& type_;
    std::vector<Chunk> chunks_;
    std::vector<std::pair<uint32_t, uint32_t>> free_;  // (chunk, index)
};

}  // namespace gs::engine
