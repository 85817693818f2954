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

namespace {

// Storage kept for reuse from frame to frame, but not far beyond what the frame at hand needs: a
// vector whose capacity is more than twice its size and some slack gives the rest back. Without
// this every primitive's copy would hold the largest mesh ever drawn at its place, and over a long
// session of changing pages and popups that adds up to tens of megabytes.
template <class T>
void fit_storage(std::vector<T>& v) {
    constexpr std::size_t kSlackBytes = 16384;
    if (v.capacity() * sizeof(T) > 2 * v.size() * sizeof(T) + kSlackBytes) std::vector<T>(v.begin(), v.end()).swap(v);
}

}  // namespace

std::size_t FrameDamage::retained_bytes() const {
    std::size_t bytes = 0;
    for (const Slot& s : slots_)
        bytes += s.vertices.capacity() * sizeof(gui_core::Vertex) + s.indices.capacity() * sizeof(std::uint32_t) +
                 s.placed.capacity() * sizeof(Placed) + s.bounds.capacity() * sizeof(PixelRect);
    for (const auto* lists : {&tile_lists_, &last_tile_lists_})
        for (const auto& l : *lists) bytes += l.capacity() * sizeof(Entry);
    return bytes + vertex_hashes_.capacity() * sizeof(std::uint64_t);
}

const std::vector<PixelRect>& FrameDamage::update(const gui_core::FrameOutput& frame, int width, int height,
                                                  std::array<float, 4> clear, const Generation& generation) {
    damage_.clear();
    if (width <= 0 || height <= 0) {
        have_last_ = false;
        return damage_;
    }
    const float ppp = frame.pixels_per_point > 0 ? frame.pixels_per_point : 1.0f;
    const bool all = width != width_ || height != height_ || ppp != ppp_ || clear != clear_ || !have_last_;
    width_ = width, height_ = height, ppp_ = ppp, clear_ = clear;
    tiles_x_ = (width + kDamageTile - 1) / kDamageTile;
    tiles_y_ = (height + kDamageTile - 1) / kDamageTile;
    const std::size_t tile_count = static_cast<std::size_t>(tiles_x_) * static_cast<std::size_t>(tiles_y_);

    // Per tile, each triangle that may touch it, in drawing order, by a hash of its primitive's
    // scissor, texture and texture generation and of its vertices' contents, with its bounds. A
    // shape that changes inside a large mesh thus damages only the tiles its triangles cover.
    if (tile_lists_.size() != tile_count) tile_lists_.assign(tile_count, {});
    for (auto& l : tile_lists_) l.clear();
    if (slots_.size() < frame.primitives.size()) slots_.resize(frame.primitives.size());
    const float fw = static_cast<float>(width), fh = static_cast<float>(height);
    for (std::size_t pi = 0; pi < frame.primitives.size(); ++pi) {
        const gui_core::ClippedPrimitive& p = frame.primitives[pi];
        Slot& slot = slots_[pi];
        const auto* mesh = std::get_if<gui_core::Mesh>(&p.primitive);
        const PixelRect sc = mesh && !mesh->empty() ? scissor_of(p.clip_rect, ppp, width, height) : PixelRect{};
        if (sc.empty()) {
            slot.valid = false;
            slot.vertices.clear();
            slot.indices.clear();
            slot.placed.clear();
            slot.bounds.clear();
            fit_storage(slot.vertices);
            fit_storage(slot.indices);
            fit_storage(slot.placed);
            fit_storage(slot.bounds);
            continue;
        }
        Hasher seed;
        seed.word(static_cast<std::uint64_t>(sc.x0) | static_cast<std::uint64_t>(sc.y0) << 32);
        seed.word(static_cast<std::uint64_t>(sc.x1) | static_cast<std::uint64_t>(sc.y1) << 32);
        seed.word(static_cast<std::uint64_t>(mesh->texture_id.kind));
        seed.word(mesh->texture_id.number);
        seed.word(mesh->texture_id.kind == gui_core::TextureId::Kind::User ? ++user_serial_
                                                                           : generation(mesh->texture_id));
        // The entries of a primitive hold nothing of the frame's size beyond its scissor and
        // the density, which a change of either damages whole anyway.
        const bool same =
            slot.valid && !all && slot.seed == seed.h && slot.vertices.size() == mesh->vertices.size() &&
            slot.indices.size() == mesh->indices.size() &&
            std::memcmp(slot.indices.data(), mesh->indices.data(), mesh->indices.size() * sizeof(std::uint32_t)) == 0 &&
            std::memcmp(slot.vertices.data(), mesh->vertices.data(),
                        mesh->vertices.size() * sizeof(gui_core::Vertex)) == 0;
        if (same) {
            for (const Placed& e : slot.placed) tile_lists_[e.tile].push_back(e.entry);
            continue;
        }
        slot.valid = true;
        slot.seed = seed.h;
        slot.vertices.assign(mesh->vertices.begin(), mesh->vertices.end());
        slot.indices.assign(mesh->indices.begin(), mesh->indices.end());
        slot.placed.clear();
        slot.bounds.clear();
        const std::size_t nv = mesh->vertices.size();
        // Each vertex is hashed once; its triangles (most vertices have several) combine those.
        vertex_hashes_.resize(nv);
        for (std::size_t i = 0; i < nv; ++i) {
            Hasher vh;
            vh.bytes(&mesh->vertices[i], sizeof(gui_core::Vertex));
            vertex_hashes_[i] = vh.h;
        }
        for (std::size_t t = 0; t + 2 < mesh->indices.size(); t += 3) {
            slot.bounds.push_back({});
            const std::uint32_t i0 = mesh->indices[t], i1 = mesh->indices[t + 1], i2 = mesh->indices[t + 2];
            if (i0 >= nv || i1 >= nv || i2 >= nv) continue;
            const gui_core::Vertex* v[3] = {&mesh->vertices[i0], &mesh->vertices[i1], &mesh->vertices[i2]};
            const float mnx = std::min({v[0]->pos.x, v[1]->pos.x, v[2]->pos.x}) * ppp;
            const float mxx = std::max({v[0]->pos.x, v[1]->pos.x, v[2]->pos.x}) * ppp;
            const float mny = std::min({v[0]->pos.y, v[1]->pos.y, v[2]->pos.y}) * ppp;
            const float mxy = std::max({v[0]->pos.y, v[1]->pos.y, v[2]->pos.y}) * ppp;
            // One pixel wider than the triangle on each side, for rounding; within the scissor.
            const int bx0 = pixel_below(mnx, sc.x0, sc.x1), by0 = pixel_below(mny, sc.y0, sc.y1);
            const int bx1 = pixel_above(mxx, sc.x0, sc.x1), by1 = pixel_above(mxy, sc.y0, sc.y1);
            if (bx1 <= bx0 || by1 <= by0 || !(mxx >= 0.0f && mxy >= 0.0f && mnx <= fw && mny <= fh)) continue;
            slot.bounds.back() = {bx0, by0, bx1, by1};
            Hasher tri{seed.h};
            tri.word(vertex_hashes_[i0]);
            tri.word(vertex_hashes_[i1]);
            tri.word(vertex_hashes_[i2]);
            for (int ty = by0 / kDamageTile; ty <= (by1 - 1) / kDamageTile; ++ty)
                for (int tx = bx0 / kDamageTile; tx <= (bx1 - 1) / kDamageTile; ++tx) {
                    const PixelRect box{std::max(bx0, tx * kDamageTile), std::max(by0, ty * kDamageTile),
                                        std::min(bx1, (tx + 1) * kDamageTile), std::min(by1, (ty + 1) * kDamageTile)};
                    const auto tile = static_cast<std::uint32_t>(ty * tiles_x_ + tx);
                    tile_lists_[tile].push_back({tri.h, box});
                    slot.placed.push_back({tile, {tri.h, box}});
                }
        }
        fit_storage(slot.vertices);
        fit_storage(slot.indices);
        fit_storage(slot.placed);
        fit_storage(slot.bounds);
    }
    // Slots past the frame's primitives could never be taken (a later frame with more primitives
    // would see them invalid), so they go with their storage.
    slots_.resize(frame.primitives.size());
    fit_storage(vertex_hashes_);
    for (auto* lists : {&tile_lists_, &last_tile_lists_})
        for (auto& l : *lists) fit_storage(l);

    if (all) {
        damage_.push_back({0, 0, width, height});
    } else {
        const auto same = [](const Entry& a, const Entry& b) { return a.hash == b.hash; };
        const auto grow = [](PixelRect& into, const PixelRect& r) {
            if (into.empty()) into = r;
            else
                into = {std::min(into.x0, r.x0), std::min(into.y0, r.y0), std::max(into.x1, r.x1),
                        std::max(into.y1, r.y1)};
        };
        for (std::size_t i = 0; i < tile_count; ++i) {
            const Entry* n = tile_lists_[i].data();
            const Entry* o = last_tile_lists_[i].data();
            std::size_t nn = tile_lists_[i].size(), on = last_tile_lists_[i].size();
            std::size_t head = 0;
            while (head < nn && head < on && same(n[head], o[head])) ++head;
            if (head == nn && head == on) continue;
            while (nn > head && on > head && same(n[nn - 1], o[on - 1])) --nn, --on;
            // The triangles in between, of the last frame and of this one, bound all that changed.
            PixelRect box;
            for (std::size_t k = head; k < nn; ++k) grow(box, n[k].box);
            for (std::size_t k = head; k < on; ++k) grow(box, o[k].box);
            if (!box.empty()) damage_.push_back(box);
        }
        merge_damage();
    }
    // The lists swap places, so both keep their storage.
    std::swap(tile_lists_, last_tile_lists_);
    have_last_ = true;
    return damage_;
}

// Two rectangles become their union where it covers little more than the two (a draw of its own
// runs every primitive over the rectangle through the pipeline again) and reaches no other one:
// the rectangles must not overlap, as each is drawn on its own.
void FrameDamage::merge_damage() {
    const auto area = [](const PixelRect& r) {
        return static_cast<std::int64_t>(r.x1 - r.x0) * static_cast<std::int64_t>(r.y1 - r.y0);
    };
    const auto overlap = [](const PixelRect& a, const PixelRect& b) {
        return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
    };
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < damage_.size(); ++i)
            for (std::size_t j = i + 1; j < damage_.size(); ++j) {
                const PixelRect& a = damage_[i];
                const PixelRect& b = damage_[j];
                const PixelRect u{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1),
                                  std::max(a.y1, b.y1)};
                if (area(u) - area(a) - area(b) > kMergeSlack) continue;
                bool alone = true;
                for (std::size_t k = 0; k < damage_.size() && alone; ++k)
                    alone = k == i || k == j || !overlap(u, damage_[k]);
                if (!alone) continue;
                damage_[i] = u;
                damage_.erase(damage_.begin() + static_cast<std::ptrdiff_t>(j));
                merged = true;
                j = i;  // the grown rectangle against all that follow it again
            }
    }
}

const std::vector<PixelRect>& FrameDamage::triangle_bounds(std::size_t primitive) const {
    static const std::vector<PixelRect> none;
    return primitive < slots_.size() ? slots_[primitive].bounds : none;
}

std::uint64_t FrameDamage::damaged_pixels() const {
    std::uint64_t n = 0;
    for (const PixelRect& r : damage_)
        n += static_cast<std::uint64_t>(r.x1 - r.x0) * static_cast<std::uint64_t>(r.y1 - r.y0);
    return n;
}

}  // namespace gui_shell
