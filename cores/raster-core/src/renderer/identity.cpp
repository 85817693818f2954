// Primitive identity: the layer key holds the whole prepared geometry, so a cache hit is
// exact; the hash only narrows the candidates. The paint position is no part of it: a shape
// keeps its layer when others appear or go before it, and the tiles notice the new order.
#include <cstring>

#include "raster_core/renderer.hpp"

namespace raster_core::identity {
namespace {

// Four independent lanes over the words of a byte range, so the multiplies overlap.
struct Lanes {
    std::uint64_t h[4] = {0x9e3779b97f4a7c15ull, 0xbf58476d1ce4e5b9ull, 0x94d049bb133111ebull, 0x2545f4914f6cdd1dull};
    static std::uint64_t step(std::uint64_t h, std::uint64_t w) {
        h = (h ^ w) * 0x9fb21c651e98df25ull;
        return h ^ (h >> 29);
    }
    void bytes(const void* data, std::size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        std::size_t i = 0;
        for (; i + 32 <= n; i += 32)
            for (int k = 0; k < 4; ++k) {
                std::uint64_t w;
                std::memcpy(&w, p + i + 8 * static_cast<std::size_t>(k), 8);
                h[k] = step(h[k], w);
            }
        for (; i + 8 <= n; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            h[0] = step(h[0], w);
        }
        std::uint64_t tail = n;
        if (i < n) std::memcpy(&tail, p + i, n - i);
        h[1] = step(h[1], tail ^ (static_cast<std::uint64_t>(n) << 56));
    }
    std::uint32_t finish() const {
        std::uint64_t r = step(step(step(h[0], h[1]), h[2]), h[3]);
        r = step(r, r >> 31);
        return static_cast<std::uint32_t>(r ^ (r >> 32));
    }
};

}  // namespace

// Over exactly what same_layer compares, so that equal keys hash alike.
std::uint32_t identity_hash(const LayerKey& key) {
    Lanes l;
    l.bytes(key.rect, sizeof key.rect);
    const std::uint64_t head[3] = {static_cast<std::uint64_t>(key.mesh.texture_id.kind), key.mesh.texture_id.number,
                                   key.texture_generation};
    l.bytes(head, sizeof head);
    if (!key.mesh.indices.empty()) l.bytes(key.mesh.indices.data(), key.mesh.indices.size() * sizeof(std::uint32_t));
    if (!key.mesh.vertices.empty())
        l.bytes(key.mesh.vertices.data(), key.mesh.vertices.size() * sizeof(mesh::PreparedVertex));
    return l.finish();
}

LayerKey primitive_identity(std::uint64_t paint_index, const float rect[4], PreparedMesh mesh,
                            const texture::GenerationMap& generations) {
    LayerKey key;
    const auto g = generations.find(mesh.texture_id);
    key.texture_generation = g == generations.end() ? 0 : g->second;
    key.mesh = std::move(mesh);
    for (int i = 0; i < 4; ++i) key.rect[i] = rect[i];
    key.paint_index = paint_index;
    key.hash = identity_hash(key);
    return key;
}

bool same_layer(const LayerKey& a, const LayerKey& b) {
    if (a.texture_generation != b.texture_generation) return false;
    if (std::memcmp(a.rect, b.rect, sizeof a.rect) != 0) return false;
    if (a.mesh.texture_id != b.mesh.texture_id) return false;
    if (a.mesh.indices.size() != b.mesh.indices.size()) return false;
    if (!a.mesh.indices.empty() &&
        std::memcmp(a.mesh.indices.data(), b.mesh.indices.data(), a.mesh.indices.size() * 4) != 0)
        return false;
    if (a.mesh.vertices.size() != b.mesh.vertices.size()) return false;
    return a.mesh.vertices.empty() || std::memcmp(a.mesh.vertices.data(), b.mesh.vertices.data(),
                                                  a.mesh.vertices.size() * sizeof(mesh::PreparedVertex)) == 0;
}

}  // namespace raster_core::identity
