// Primitive identity: the layer key holds the whole prepared geometry, so a cache hit is
// exact; the hash only narrows the candidates. The paint position is no part of it: a shape
// keeps its layer when others appear or go before it, and the tiles notice the new order.
#include <cstring>

#include "raster_core/renderer.hpp"

namespace raster_core::identity {
namespace {

inline std::uint32_t lowbias32(std::uint32_t w) {
    w ^= w >> 16;
    w *= 0x7feb352du;
    w ^= w >> 15;
    w *= 0x846ca68bu;
    w ^= w >> 16;
    return w;
}

struct Fnv {
    std::uint32_t h = 0x811c9dc5u;
    void word(std::uint32_t w) { h = (h ^ lowbias32(w)) * 0x01000193u; }
    void wide(std::uint64_t v) {
        word(static_cast<std::uint32_t>(v));
        word(static_cast<std::uint32_t>(v >> 32));
    }
    void real(float f) {
        std::uint32_t w;
        std::memcpy(&w, &f, 4);
        word(w);
    }
};

}  // namespace

std::uint32_t identity_hash(const LayerKey& key) {
    Fnv f;
    for (float r : key.rect) f.real(r);
    f.word(static_cast<std::uint32_t>(key.mesh.texture_id.kind));
    f.wide(key.mesh.texture_id.number);
    f.wide(key.texture_generation);
    for (std::uint32_t i : key.mesh.indices) {
        const mesh::PreparedVertex& v = key.mesh.vertices[i];
        f.real(v.x);
        f.real(v.y);
        f.real(v.u);
        f.real(v.v);
        f.word(v.colour);
    }
    f.word(static_cast<std::uint32_t>(key.mesh.indices.size()));
    return f.h;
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
