#include "gui_shell/frame_damage.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace gui_shell {
namespace {

// Word-wise mixing: the frame's vertex data is hashed every frame, so bytes one at a time would
// cost too much.
struct Hasher {
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    void word(std::uint64_t w) {
        h ^= w + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    void bytes(const void* data, std::size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            word(w);
        }
        std::uint64_t tail = 0;
        std::memcpy(&tail, p + i, n - i);
        word(tail ^ (static_cast<std::uint64_t>(n) << 56));
    }
};

int clamp_px(float v, int lo, int hi) {
    if (!(v > static_cast<float>(lo))) return lo;
    if (v >= static_cast<float>(hi)) return hi;
    return static_cast<int>(v);
}

}  // namespace

PixelRect scissor_of(const gui_core::Rect& clip, float ppp, int width, int height) {
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const float x0 = std::clamp(std::round(clip.min.x * ppp), 0.0f, w);
    const float y0 = std::clamp(std::round(clip.min.y * ppp), 0.0f, h);
    const float x1 = std::clamp(std::round(clip.max.x * ppp), x0, w);
    const float y1 = std::clamp(std::round(clip.max.y * ppp), y0, h);
    if (!(x1 > x0 && y1 > y0)) return {};
    return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1)};
}

const std::vector<PixelRect>& FrameDamage::update(const gui_core::FrameOutput& frame, int width, int height,
                                                  std::array<float, 4> clear, const Generation& generation) {
    damage_.clear();
    if (width <= 0 || height <= 0) {
        last_start_.clear();
        return damage_;
    }
    const float ppp = frame.pixels_per_point > 0 ? frame.pixels_per_point : 1.0f;
    const bool all = width != width_ || height != height_ || ppp != ppp_ || clear != clear_ || last_start_.empty();
    width_ = width, height_ = height, ppp_ = ppp, clear_ = clear;
    tiles_x_ = (width + kDamageTile - 1) / kDamageTile;
    tiles_y_ = (height + kDamageTile - 1) / kDamageTile;
    const std::size_t tile_count = static_cast<std::size_t>(tiles_x_) * static_cast<std::size_t>(tiles_y_);

    // Per tile, one hash for each primitive that reaches it, over what decides its pixels there:
    // the primitive's scissor, texture and texture generation, then each of its triangles that
    // may touch the tile, in drawing order, by their vertices' contents. A shape that changes
    // inside a large mesh thus damages only the tiles its triangles cover.
    if (tile_lists_.size() != tile_count) tile_lists_.assign(tile_count, {});
    for (auto& l : tile_lists_) l.clear();
    tile_owner_.assign(tile_count, std::numeric_limits<std::size_t>::max());
    const float fw = static_cast<float>(width), fh = static_cast<float>(height);
    for (std::size_t pi = 0; pi < frame.primitives.size(); ++pi) {
        const gui_core::ClippedPrimitive& p = frame.primitives[pi];
        const auto* mesh = std::get_if<gui_core::Mesh>(&p.primitive);
        if (!mesh || mesh->empty()) continue;
        const PixelRect sc = scissor_of(p.clip_rect, ppp, width, height);
        if (sc.empty()) continue;
        Hasher seed;
        seed.word(static_cast<std::uint64_t>(sc.x0) | static_cast<std::uint64_t>(sc.y0) << 32);
        seed.word(static_cast<std::uint64_t>(sc.x1) | static_cast<std::uint64_t>(sc.y1) << 32);
        seed.word(static_cast<std::uint64_t>(mesh->texture_id.kind));
        seed.word(mesh->texture_id.number);
        seed.word(mesh->texture_id.kind == gui_core::TextureId::Kind::User ? ++user_serial_
                                                                           : generation(mesh->texture_id));
        const std::size_t nv = mesh->vertices.size();
        // Each vertex is hashed once; its triangles (most vertices have several) combine those.
        vertex_hashes_.resize(nv);
        for (std::size_t i = 0; i < nv; ++i) {
            Hasher vh;
            vh.bytes(&mesh->vertices[i], sizeof(gui_core::Vertex));
            vertex_hashes_[i] = vh.h;
        }
        for (std::size_t t = 0; t + 2 < mesh->indices.size(); t += 3) {
            const std::uint32_t i0 = mesh->indices[t], i1 = mesh->indices[t + 1], i2 = mesh->indices[t + 2];
            if (i0 >= nv || i1 >= nv || i2 >= nv) continue;
            const gui_core::Vertex* v[3] = {&mesh->vertices[i0], &mesh->vertices[i1], &mesh->vertices[i2]};
            const float mnx = std::min({v[0]->pos.x, v[1]->pos.x, v[2]->pos.x}) * ppp;
            const float mxx = std::max({v[0]->pos.x, v[1]->pos.x, v[2]->pos.x}) * ppp;
            const float mny = std::min({v[0]->pos.y, v[1]->pos.y, v[2]->pos.y}) * ppp;
            const float mxy = std::max({v[0]->pos.y, v[1]->pos.y, v[2]->pos.y}) * ppp;
            // One pixel wider than the triangle on each side, for rounding; within the scissor.
            const int bx0 = std::max(sc.x0, clamp_px(std::floor(mnx) - 1.0f, 0, width));
            const int by0 = std::max(sc.y0, clamp_px(std::floor(mny) - 1.0f, 0, height));
            const int bx1 = std::min(sc.x1, clamp_px(std::ceil(mxx) + 1.0f, 0, width));
            const int by1 = std::min(sc.y1, clamp_px(std::ceil(mxy) + 1.0f, 0, height));
            if (bx1 <= bx0 || by1 <= by0 || !(mxx >= 0.0f && mxy >= 0.0f && mnx <= fw && mny <= fh)) continue;
            Hasher tri;
            tri.word(vertex_hashes_[i0]);
            tri.word(vertex_hashes_[i1]);
            tri.word(vertex_hashes_[i2]);
            for (int ty = by0 / kDamageTile; ty <= (by1 - 1) / kDamageTile; ++ty)
                for (int tx = bx0 / kDamageTile; tx <= (bx1 - 1) / kDamageTile; ++tx) {
                    const std::size_t at = static_cast<std::size_t>(ty) * tiles_x_ + tx;
                    if (tile_owner_[at] != pi) {
                        tile_owner_[at] = pi;
                        tile_lists_[at].push_back(seed.h);
                    }
                    Hasher h{tile_lists_[at].back()};
                    h.word(tri.h);
                    tile_lists_[at].back() = h.h;
                }
        }
    }

    start_.assign(tile_count + 1, 0);
    for (std::size_t i = 0; i < tile_count; ++i)
        start_[i + 1] = start_[i] + static_cast<std::uint32_t>(tile_lists_[i].size());
    hashes_.resize(start_[tile_count]);
    for (std::size_t i = 0; i < tile_count; ++i)
        std::copy(tile_lists_[i].begin(), tile_lists_[i].end(), hashes_.begin() + start_[i]);

    dirty_.assign(tile_count, all ? 1 : 0);
    if (!all) {
        for (std::size_t i = 0; i < tile_count; ++i) {
            const std::uint32_t b = start_[i], e = start_[i + 1], lb = last_start_[i], le = last_start_[i + 1];
            dirty_[i] = (e - b) != (le - lb) ||
                        !std::equal(hashes_.begin() + b, hashes_.begin() + e, last_hashes_.begin() + lb);
        }
    }
    for (int ty = 0; ty < tiles_y_; ++ty) {
        const int y0 = ty * kDamageTile, y1 = std::min(height, y0 + kDamageTile);
        for (int tx = 0; tx < tiles_x_;) {
            if (!dirty_[static_cast<std::size_t>(ty) * tiles_x_ + tx]) {
                ++tx;
                continue;
            }
            int end = tx + 1;
            while (end < tiles_x_ && dirty_[static_cast<std::size_t>(ty) * tiles_x_ + end]) ++end;
            const int x0 = tx * kDamageTile, x1 = std::min(width, end * kDamageTile);
            auto above = std::find_if(damage_.begin(), damage_.end(),
                                      [&](const PixelRect& r) { return r.x0 == x0 && r.x1 == x1 && r.y1 == y0; });
            if (above != damage_.end()) above->y1 = y1;
            else damage_.push_back({x0, y0, x1, y1});
            tx = end;
        }
    }
    std::swap(start_, last_start_);
    std::swap(hashes_, last_hashes_);
    return damage_;
}

std::uint64_t FrameDamage::damaged_pixels() const {
    std::uint64_t n = 0;
    for (const PixelRect& r : damage_)
        n += static_cast<std::uint64_t>(r.x1 - r.x0) * static_cast<std::uint64_t>(r.y1 - r.y0);
    return n;
}

}  // namespace gui_shell
