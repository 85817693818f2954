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

    // Each drawn primitive's hash and the tiles its pixels may reach.
    struct Entry {
        std::uint64_t hash;
        int tx0, ty0, tx1, ty1;  // inclusive
    };
    std::vector<Entry> entries;
    entries.reserve(frame.primitives.size());
    for (const gui_core::ClippedPrimitive& p : frame.primitives) {
        const auto* mesh = std::get_if<gui_core::Mesh>(&p.primitive);
        if (!mesh || mesh->empty()) continue;
        const PixelRect sc = scissor_of(p.clip_rect, ppp, width, height);
        if (sc.empty()) continue;
        float mnx = std::numeric_limits<float>::max(), mny = mnx, mxx = -mnx, mxy = -mnx;
        for (const gui_core::Vertex& v : mesh->vertices) {
            mnx = std::min(mnx, v.pos.x), mny = std::min(mny, v.pos.y);
            mxx = std::max(mxx, v.pos.x), mxy = std::max(mxy, v.pos.y);
        }
        const int bx0 = std::max(sc.x0, clamp_px(std::floor(mnx * ppp) - 1.0f, 0, width));
        const int by0 = std::max(sc.y0, clamp_px(std::floor(mny * ppp) - 1.0f, 0, height));
        const int bx1 = std::min(sc.x1, clamp_px(std::ceil(mxx * ppp) + 1.0f, 0, width));
        const int by1 = std::min(sc.y1, clamp_px(std::ceil(mxy * ppp) + 1.0f, 0, height));
        if (bx1 <= bx0 || by1 <= by0) continue;
        Hasher h;
        h.word(static_cast<std::uint64_t>(sc.x0) | static_cast<std::uint64_t>(sc.y0) << 32);
        h.word(static_cast<std::uint64_t>(sc.x1) | static_cast<std::uint64_t>(sc.y1) << 32);
        h.word(static_cast<std::uint64_t>(mesh->texture_id.kind));
        h.word(mesh->texture_id.number);
        h.word(mesh->texture_id.kind == gui_core::TextureId::Kind::User ? ++user_serial_
                                                                        : generation(mesh->texture_id));
        h.bytes(mesh->vertices.data(), mesh->vertices.size() * sizeof(gui_core::Vertex));
        h.bytes(mesh->indices.data(), mesh->indices.size() * sizeof(std::uint32_t));
        entries.push_back(
            {h.h, bx0 / kDamageTile, by0 / kDamageTile, (bx1 - 1) / kDamageTile, (by1 - 1) / kDamageTile});
    }

    start_.assign(tile_count + 1, 0);
    for (const Entry& e : entries)
        for (int ty = e.ty0; ty <= e.ty1; ++ty)
            for (int tx = e.tx0; tx <= e.tx1; ++tx) ++start_[static_cast<std::size_t>(ty) * tiles_x_ + tx + 1];
    for (std::size_t i = 0; i < tile_count; ++i) start_[i + 1] += start_[i];
    hashes_.resize(start_[tile_count]);
    std::vector<std::uint32_t> fill(start_.begin(), start_.end() - 1);
    for (const Entry& e : entries)
        for (int ty = e.ty0; ty <= e.ty1; ++ty)
            for (int tx = e.tx0; tx <= e.tx1; ++tx)
                hashes_[fill[static_cast<std::size_t>(ty) * tiles_x_ + tx]++] = e.hash;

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
