// The frame pipeline: layer pass, tile marking and eviction, band pass, present.
#include "raster_core/renderer.hpp"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "grow.hpp"
#include "raster_core/color.hpp"

namespace raster_core {
namespace {

// One pool for every renderer of the process: the editors of several plug-in instances
// share its workers instead of each starting threads of their own.
tbb::task_arena& shared_arena() {
    static tbb::task_arena arena;
    return arena;
}

// Each section runs on the pool in chunks of at least `grain` items: a section whose work does
// not fill two worthwhile chunks is one chunk, run in order by the calling thread without
// entering the pool at all. Waking the workers, and their spinning for more
// once a section is done, cost more CPU than a small section saves: a frame that changed little
// (a live rig's animations: a few layers redrawn in a few cells, some fifteen tiles composited)
// would pay about a millisecond for them. Each section estimates its work in units of its own.
template <typename F>
void parallel_each(std::size_t n, std::size_t grain, F&& f) {
    if (n <= std::max<std::size_t>(grain, 1)) {
        for (std::size_t i = 0; i < n; ++i) f(i);
        return;
    }
    shared_arena().execute([&] {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, std::max<std::size_t>(grain, 1)),
                          [&](const tbb::blocked_range<std::size_t>& r) {
                              for (std::size_t i = r.begin(); i != r.end(); ++i) f(i);
                          });
    });
}

// The grain at which each chunk of n items sharing `work` units holds at least `chunk` of them.
std::size_t grain_for(std::size_t n, std::uint64_t work, std::uint64_t chunk) {
    if (work < 2 * chunk) return n;
    return static_cast<std::size_t>(std::max<std::uint64_t>(1, n * chunk / work));
}

// Worthwhile chunks, each well under a millisecond on one thread: vertices of meshes to prepare
// anew, pixels of layers to rasterise, tiles to composite or present.
constexpr std::uint64_t kChunkVertices = 8192;
constexpr std::uint64_t kChunkPixels = 1u << 17;
constexpr std::uint64_t kChunkTiles = 16;
// A layer whose every cell changed in this many drawings in a row is drawn whole, in one pass.
constexpr std::uint8_t kEveryCellRuns = 2;
// A layer drawn again over its predecessor's pixels redraws only its changed cells, which are
// not known before it is drawn: its estimate is this share of its area.
constexpr std::uint64_t kRedrawShare = 16;

std::uint64_t sat_u64(float f) {
    if (!(f > 0.0f)) return 0;
    if (f >= 1.8446744073709552e19f) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(f);
}

}  // namespace

Layer::Layer(std::uint64_t x0, std::uint64_t y0, std::uint64_t w, std::uint64_t h, std::uint64_t order)
    : pixels(w * h, 0u), x(x0), y(y0), width(w), height(h), paint_order(order) {
    tiles.reserve(64);
}

Layer::Layer(std::uint64_t x0, std::uint64_t y0, std::uint64_t w, std::uint64_t h, std::uint64_t order,
             std::vector<std::uint32_t> buffer)
    : pixels(std::move(buffer)), x(x0), y(y0), width(w), height(h), paint_order(order) {
    pixels.assign(w * h, 0u);
    tiles.reserve(64);
}

namespace {
constexpr std::size_t kPoolMaxBuffers = 256;
}

std::vector<std::uint32_t> BufferPool::take(std::size_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t best = buffers_.size();
    for (std::size_t i = 0; i < buffers_.size(); ++i) {
        const std::size_t c = buffers_[i].capacity();
        // A much larger buffer is kept for a layer of its own size.
        if (c < n || c > 4 * n + 4096) continue;
        if (best == buffers_.size() || c < buffers_[best].capacity()) best = i;
    }
    if (best == buffers_.size()) return {};
    std::vector<std::uint32_t> out = std::move(buffers_[best]);
    // The others keep their order.
    buffers_.erase(buffers_.begin() + static_cast<std::ptrdiff_t>(best));
    bytes_ -= out.capacity() * sizeof(std::uint32_t);
    return out;
}

void BufferPool::drop_oldest(std::size_t count, std::size_t bytes) {
    std::size_t n = 0;
    while (n < buffers_.size() && (buffers_.size() - n > count || bytes_ > bytes)) {
        bytes_ -= buffers_[n].capacity() * sizeof(std::uint32_t);
        ++n;
    }
    buffers_.erase(buffers_.begin(), buffers_.begin() + static_cast<std::ptrdiff_t>(n));
}

void BufferPool::give(std::vector<std::uint32_t> buffer) {
    const std::size_t bytes = buffer.capacity() * sizeof(std::uint32_t);
    if (bytes == 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (bytes > limit_) return;  // freed here
    // The buffers kept longest make room: those of layers that come and go are given and taken
    // again and again, so the ones that go are those no layer takes any more (a start's layers).
    drop_oldest(kPoolMaxBuffers - 1, limit_ - bytes);
    // Room for as many as are ever kept: the list never grows in a frame.
    if (buffers_.capacity() < kPoolMaxBuffers) buffers_.reserve(kPoolMaxBuffers);
    bytes_ += bytes;
    buffers_.push_back(std::move(buffer));
}

void BufferPool::set_byte_limit(std::size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    limit_ = bytes;
    drop_oldest(kPoolMaxBuffers, limit_);
}

std::size_t BufferPool::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return buffers_.size();
}

namespace canvas {
namespace {

// Whether the layer has pixels in frame tile (tx, ty), and covers it opaquely.
std::uint8_t tile_state(const Layer& layer, std::uint64_t tx, std::uint64_t ty, std::uint64_t width,
                        std::uint64_t height) {
    const std::uint64_t x_end = layer.x + layer.width, y_end = layer.y + layer.height;
    const std::uint64_t fy0 = std::max(kTileSize * ty, layer.y), fy1 = std::min(y_end, kTileSize * ty + kTileSize);
    const bool rows_whole = fy0 == kTileSize * ty && fy1 == std::min(height, kTileSize * ty + kTileSize);
    const std::uint64_t fx0 = std::max(kTileSize * tx, layer.x);
    const std::uint64_t fx1 = std::min(x_end, kTileSize * tx + kTileSize);
    // Opaque only where the layer reaches over the whole tile of the frame.
    bool opaque = rows_whole && fx0 == kTileSize * tx && fx1 == std::min(width, kTileSize * tx + kTileSize);
    bool any = false;
    for (std::uint64_t fy = fy0; fy < fy1 && !(any && !opaque); ++fy) {
        const std::uint32_t* row = layer.pixels.data() + (fy - layer.y) * layer.width + (fx0 - layer.x);
        for (std::uint64_t i = 0; i < fx1 - fx0; ++i) {
            any = any || row[i] != 0;
            opaque = opaque && (row[i] >> 24) == 255;
            if (any && !opaque) break;
        }
    }
    return static_cast<std::uint8_t>((any ? kTileAny : 0) | (any && opaque ? kTileOpaque : 0));
}

void tiles_of(Layer& layer, std::uint64_t tiles_x, std::uint64_t tiles_y, std::uint64_t width, std::uint64_t height,
              const std::vector<std::uint8_t>* redo) {
    layer.tiles.clear();
    const std::uint64_t tx0 = layer.x / kTileSize, ty0 = layer.y / kTileSize;
    const std::uint64_t tx1 = std::min(tiles_x, (layer.x + layer.width + kTileSize - 1) / kTileSize);
    const std::uint64_t ty1 = std::min(tiles_y, (layer.y + layer.height + kTileSize - 1) / kTileSize);
    const std::uint64_t nx = tx1 > tx0 ? tx1 - tx0 : 0, ny = ty1 > ty0 ? ty1 - ty0 : 0;
    if (redo == nullptr) assign_doubling<std::uint8_t>(layer.tile_state, nx * ny, 0);
    reserve_doubling(layer.tiles, nx * ny);
    for (std::uint64_t ty = ty0; ty < ty1; ++ty)
        for (std::uint64_t tx = tx0; tx < tx1; ++tx) {
            std::uint8_t& state = layer.tile_state[(ty - ty0) * nx + (tx - tx0)];
            if (redo == nullptr || (*redo)[(ty - ty0) * nx + (tx - tx0)])
                state = tile_state(layer, tx, ty, width, height);
            if (state & kTileAny)
                layer.tiles.push_back(TileCoord{static_cast<std::uint16_t>(tx), static_cast<std::uint16_t>(ty),
                                                (state & kTileOpaque) != 0});
        }
}

}  // namespace

void layer_tiles(Layer& layer, std::uint64_t tiles_x, std::uint64_t tiles_y, std::uint64_t width,
                 std::uint64_t height) {
    tiles_of(layer, tiles_x, tiles_y, width, height, nullptr);
}

void layer_tiles(Layer& layer, std::uint64_t tiles_x, std::uint64_t tiles_y, std::uint64_t width, std::uint64_t height,
                 const std::vector<std::uint8_t>& redo) {
    tiles_of(layer, tiles_x, tiles_y, width, height, &redo);
}

}  // namespace canvas

namespace pipeline {
namespace {

inline std::uint64_t mix64(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

constexpr std::uint64_t kTileSeed = 0x9e3779b97f4a7c15ull;

// Bit for bit, as memcmp would tell, without a call for each of a mesh's indices.
inline bool same_vertex(const mesh::PreparedVertex& a, const mesh::PreparedVertex& b) {
    std::uint64_t wa[2], wb[2];
    std::uint32_t ca, cb;
    std::memcpy(wa, &a, 16);
    std::memcpy(wb, &b, 16);
    std::memcpy(&ca, reinterpret_cast<const unsigned char*>(&a) + 16, 4);
    std::memcpy(&cb, reinterpret_cast<const unsigned char*>(&b) + 16, 4);
    return ((wa[0] ^ wb[0]) | (wa[1] ^ wb[1]) | (ca ^ cb)) == 0;
}

// A step's hash: of the vertices it draws, in order.
std::uint64_t step_hash(const PreparedMesh& mesh, const mesh::JobRecord& job) {
    // Positions, texture coordinates and colours in lanes of their own, so that the
    // multiplies of a vertex overlap; each lane's step is one-to-one in its word and the
    // rotation carries every bit of a difference into the low ones of the next step.
    std::uint64_t pos = job.count, uv = 0x94d049bb133111ebull, colour = 0x2545f4914f6cdd1dull;
    for (std::size_t k = job.first; k < job.first + job.count; ++k) {
        const mesh::PreparedVertex& v = mesh.vertices[mesh.indices[k]];
        std::uint64_t a, b;
        std::memcpy(&a, &v.x, 8);
        std::memcpy(&b, &v.u, 8);
        pos = std::rotl((pos ^ a) * 0x9fb21c651e98df25ull, 29);
        uv = std::rotl((uv ^ b) * 0xc2b2ae3d27d4eb4full, 29);
        colour = std::rotl((colour ^ v.colour) * 0x165667b19e3779f9ull, 29);
    }
    return mix64(pos ^ mix64(uv ^ std::rotl(colour, 32)));
}

// Lists the steps that may draw (a box of pixels) with their hashes, in drawing order. Given
// the steps of a mesh equal to this one from index `tail_from` on (those indices shifted by
// `shift`, modulo 2^64), it stops at the first step that starts there at the place of one of
// them: the pass takes the same steps from there on.
struct StepLister {
    const PreparedMesh* mesh;
    std::vector<mesh::JobRecord>* steps;
    std::vector<std::uint64_t>* hashes;
    const std::vector<mesh::JobRecord>* tail = nullptr;
    std::size_t tail_from = 0;
    std::size_t shift = 0;
    std::size_t next_tail = 0;
    std::size_t synced = 0;  // with a tail: the index of the first of its steps taken, once stopped
    bool stop = false;

    static void emit(void* context, const mesh::JobRecord& job) {
        auto& self = *static_cast<StepLister*>(context);
        if (!(job.box.x0 < job.box.x1 && job.box.y0 < job.box.y1)) return;
        if (self.tail != nullptr && job.first >= self.tail_from) {
            const std::size_t there = job.first - self.shift;
            const std::vector<mesh::JobRecord>& t = *self.tail;
            while (self.next_tail < t.size() && t[self.next_tail].first < there) ++self.next_tail;
            if (self.next_tail < t.size() && t[self.next_tail].first == there) {
                self.synced = self.next_tail;
                self.stop = true;
                return;
            }
        }
        self.steps->push_back(job);
        self.hashes->push_back(step_hash(*self.mesh, job));
    }
};

// Lists the steps of a mesh of as many indices as the one `old` was listed for, where they may
// differ: a pass takes a step from the vertices of the indices from its first up to six on (its
// triangle and the next one), so where both passes start a step at the same index and those
// vertices are the same, they take the same step, and on the same vertices after it, the same
// steps up to the next difference. Those are copied; a pass lists again from where they end,
// until it starts a step where the old pass started one before vertices that are the same again.
struct SyncLister {
    const PreparedMesh* mesh;
    std::vector<mesh::JobRecord>* steps;
    std::vector<std::uint64_t>* hashes;
    const std::vector<mesh::JobRecord>* old;
    const std::vector<std::uint32_t>* changed;  // changed index positions before each index
    std::size_t next_old = 0;
    std::size_t synced = 0;
    bool stop = false;

    bool any_changed(std::size_t a, std::size_t b) const {
        const std::size_t n = changed->size() - 1;
        if (b > n) b = n;
        return a < b && (*changed)[b] != (*changed)[a];
    }
    static void emit(void* context, const mesh::JobRecord& job) {
        auto& self = *static_cast<SyncLister*>(context);
        if (!(job.box.x0 < job.box.x1 && job.box.y0 < job.box.y1)) return;
        const std::vector<mesh::JobRecord>& o = *self.old;
        while (self.next_old < o.size() && o[self.next_old].first < job.first) ++self.next_old;
        if (self.next_old < o.size() && o[self.next_old].first == job.first &&
            !self.any_changed(job.first, job.first + 6)) {
            self.synced = self.next_old;
            self.stop = true;
            return;
        }
        self.steps->push_back(job);
        self.hashes->push_back(step_hash(*self.mesh, job));
    }
};

// Folds each step's hash into the hashes of the cells its box reaches, in drawing order.
struct CellGrid {
    std::uint64_t x0, y0;    // the layer's place in the frame
    std::uint64_t cx0, cy0;  // its top-left cell
    std::uint64_t nx, ny;

    // The layer's cells (from its top-left one, inclusive) a non-empty box in layer pixels reaches.
    struct CellSpan {
        std::uint64_t x0, x1, y0, y1;
    };
    CellSpan span(const mesh::Clip64& box) const {
        return {(static_cast<std::uint64_t>(box.x0) + x0) / kRedrawCellSize - cx0,
                (static_cast<std::uint64_t>(box.x1 - 1) + x0) / kRedrawCellSize - cx0,
                (static_cast<std::uint64_t>(box.y0) + y0) / kRedrawCellSize - cy0,
                (static_cast<std::uint64_t>(box.y1 - 1) + y0) / kRedrawCellSize - cy0};
    }

    void fold(const std::vector<mesh::JobRecord>& steps, const std::vector<std::uint64_t>& step_hashes,
              std::vector<std::uint64_t>& cells) const {
        assign_doubling(cells, nx * ny, kTileSeed);
        for (std::size_t k = 0; k < steps.size(); ++k) {
            const std::uint64_t h = step_hashes[k];
            const CellSpan sp = span(steps[k].box);
            for (std::uint64_t ty = sp.y0; ty <= sp.y1 && ty < ny; ++ty)
                for (std::uint64_t tx = sp.x0; tx <= sp.x1 && tx < nx; ++tx) {
                    std::uint64_t& t = cells[ty * nx + tx];
                    t = mix64(t ^ h) ^ (t << 7);
                }
        }
    }
};

// A worker's arrays for redrawing a layer over its predecessor, kept from layer to layer so
// that a steady frame's redraws allocate nothing.
struct RedrawScratch {
    std::vector<mesh::JobRecord> middle;
    std::vector<std::uint64_t> middle_hashes;
    std::vector<std::uint64_t> hashes;
    std::vector<std::uint8_t> redo_cells;
    std::vector<std::uint8_t> redo;
    std::vector<mesh::Clip64> windows;
    std::vector<std::uint32_t> changed;
};
RedrawScratch& redraw_scratch() {
    thread_local RedrawScratch scratch;
    return scratch;
}

// The steps of `mesh` from those of `before` (as many indices), listing again only where the
// vertices differ (SyncLister); `pass(from, lister)` runs a listing pass from index `from`.
template <typename Pass>
void list_changed_steps(const LayerContext&, const PreparedMesh& mesh, const PreparedMesh& before,
                        std::vector<mesh::JobRecord>& steps, std::vector<std::uint64_t>& step_hashes,
                        RedrawScratch& scratch, Pass&& pass) {
    const std::size_t n = mesh.indices.size();
    std::vector<std::uint32_t>& changed = scratch.changed;
    assign_doubling<std::uint32_t>(changed, n + 1, 0);
    for (std::size_t k = 0; k < n; ++k)
        changed[k + 1] = changed[k] + !same_vertex(mesh.vertices[mesh.indices[k]], before.vertices[before.indices[k]]);
    std::vector<mesh::JobRecord>& out = scratch.middle;
    std::vector<std::uint64_t>& out_hashes = scratch.middle_hashes;
    out.clear();
    out_hashes.clear();
    SyncLister lister{&mesh, &out, &out_hashes, &steps, &changed};
    std::size_t pos = 0, k = 0;  // both passes start a step at index pos; the old ones from k on
    for (;;) {
        while (k < steps.size() && !lister.any_changed(pos, steps[k].first + 6)) {
            out.push_back(steps[k]);
            out_hashes.push_back(step_hashes[k]);
            pos = steps[k].first + steps[k].count;
            ++k;
        }
        if (k == steps.size() && !lister.any_changed(pos, n)) break;
        lister.next_old = k;
        lister.stop = false;
        pass(pos, lister);
        if (!lister.stop) break;
        k = lister.synced;
        pos = steps[k].first;
    }
    steps.assign(out.begin(), out.end());
    step_hashes.assign(out_hashes.begin(), out_hashes.end());
}

}  // namespace

LayerOutcome prepare_layer(const LayerContext& ctx, std::uint64_t paint_index, const gui_core::ClippedPrimitive& prim) {
    LayerOutcome out;
    prepare_layer(ctx, paint_index, prim, out);
    return out;
}

void prepare_layer(const LayerContext& ctx, std::uint64_t paint_index, const gui_core::ClippedPrimitive& prim,
                   LayerOutcome& out) {
    PreparedMesh pm;
    std::optional<LayerKey> last;
    if (out.key) {
        pm = std::move(out.key->mesh);
        last = std::move(out.key);
    }
    LayerOutcome::Source source = std::move(out.source);
    const Layer* taken = out.taken;
    out = LayerOutcome{};
    out.paint_index = paint_index;
    const auto* m = std::get_if<gui_core::Mesh>(&prim.primitive);
    if (m == nullptr || m->vertices.empty() || m->indices.empty()) return;
    const float ppp = ctx.pixels_per_point;
    // The key of last frame still holds the mesh prepared from an equal one (a key that went
    // into the cache left its arrays empty, or took empty ones of a key gone from it). A mesh
    // under the name of last frame's in this place is that one, and is not compared again.
    const bool named = prim.content != 0 && prim.content == source.content;
    const bool same_source =
        last && pm.indices.size() == m->indices.size() && pm.vertices.size() == m->vertices.size() &&
        source.indices.size() == m->indices.size() && source.vertices.size() == m->vertices.size() &&
        source.texture_id == m->texture_id && source.bgra == ctx.bgra &&
        std::memcmp(&source.pixels_per_point, &ppp, sizeof ppp) == 0 &&
        (named ||
         (std::memcmp(source.indices.data(), m->indices.data(), m->indices.size() * sizeof(std::uint32_t)) == 0 &&
          std::memcmp(source.vertices.data(), m->vertices.data(), m->vertices.size() * sizeof(gui_core::Vertex)) == 0));
    source.content = prim.content;
    // Partial triangles or indices past the vertex list are skipped like any other
    // primitive that cannot be drawn.
    if (!same_source && !textures::mesh_is_well_formed(*m)) return;
    const float c0x = prim.clip_rect.min.x * ppp, c0y = prim.clip_rect.min.y * ppp;
    const float c1x = prim.clip_rect.max.x * ppp, c1y = prim.clip_rect.max.y * ppp;
    if (!(c0x < c1x && c0y < c1y)) return;

    gui_core::Pos2 mn{textures::kFloatMax, textures::kFloatMax};
    gui_core::Pos2 mx{-textures::kFloatMax, -textures::kFloatMax};
    if (same_source) {
        mn = source.min;
        mx = source.max;
    } else {
        textures::prepare_mesh(ctx.bgra, ppp, *m, mn, mx, pm);
        reserve_doubling(source.vertices, m->vertices.size());
        reserve_doubling(source.indices, m->indices.size());
        source.vertices.assign(m->vertices.begin(), m->vertices.end());
        source.indices.assign(m->indices.begin(), m->indices.end());
        source.texture_id = m->texture_id;
        source.pixels_per_point = ppp;
        source.bgra = ctx.bgra;
        source.min = mn;
        source.max = mx;
    }
    out.source = std::move(source);

    // The mesh's bounds widen to whole cells of the frame: no pixel outside them is drawn, so
    // the pixels are the same, and a shape that sways within its cells (a trace whose swing
    // changes every frame) keeps its rectangle, so it is drawn again over its last pixels
    // instead of from nothing. fmax/fmin take the operand that is a number.
    constexpr float kCell = static_cast<float>(kRedrawCellSize);
    const float lo_x = std::fmax(std::fmax(std::floor(c0x), std::floor(mn.x / kCell) * kCell), 0.0f);
    const float lo_y = std::fmax(std::fmax(std::floor(c0y), std::floor(mn.y / kCell) * kCell), 0.0f);
    const float hi_x = std::fmin(std::fmin(std::ceil(c1x), std::ceil(mx.x / kCell) * kCell), ctx.width_f);
    const float hi_y = std::fmin(std::fmin(std::ceil(c1y), std::ceil(mx.y / kCell) * kCell), ctx.height_f);
    if (!(std::isfinite(lo_x) && std::isfinite(lo_y) && std::isfinite(hi_x) && std::isfinite(hi_y))) return;
    if (!(lo_y < hi_y && lo_x < hi_x)) return;

    const std::uint64_t x0 = sat_u64(lo_x), y0 = sat_u64(lo_y);
    const std::uint64_t x1 = sat_u64(std::ceil(hi_x)), y1 = sat_u64(std::ceil(hi_y));
    const float rect[4] = {lo_x, lo_y, hi_x, hi_y};
    LayerKey key;
    if (same_source) {
        // Last frame's key but for the rectangle and the texture's generation: hashed again
        // only when one of them changed.
        const auto g = ctx.generations->find(pm.texture_id);
        key.texture_generation = g == ctx.generations->end() ? 0 : g->second;
        key.mesh = std::move(pm);
        std::memcpy(key.rect, rect, sizeof key.rect);
        key.paint_index = paint_index;
        const bool same_key = key.texture_generation == last->texture_generation &&
                              std::memcmp(key.rect, last->rect, sizeof key.rect) == 0;
        key.hash = same_key ? last->hash : identity::identity_hash(key);
        if (same_key && taken != nullptr) {
            out.kind = LayerOutcome::Kind::Hit;
            out.hit = taken;
            out.key = std::move(key);
            out.x0 = x0;
            out.y0 = y0;
            return;
        }
    } else {
        key = identity::primitive_identity(paint_index, rect, std::move(pm), *ctx.generations);
    }
    const auto hit = ctx.cache->find(key);
    if (hit != ctx.cache->end()) {
        out.kind = LayerOutcome::Kind::Hit;
        out.hit = &hit->second;
        out.key = std::move(key);
        out.x0 = x0;
        out.y0 = y0;
        return;
    }
    if (y1 == y0 || x1 == x0) return;
    const std::uint64_t w = x1 - x0, h = y1 - y0;
    if (w > kMaxLayerSize || h > kMaxLayerSize) return;
    out.kind = LayerOutcome::Kind::New;
    out.key = std::move(key);
    out.layer.x = x0;
    out.layer.y = y0;
    out.layer.width = w;
    out.layer.height = h;
    out.layer.paint_order = paint_index;
    out.x0 = x0;
    out.y0 = y0;
    return;
}

void draw_layer(const LayerContext& ctx, LayerOutcome& out) {
    Layer& layer = out.layer;
    const LayerKey& key = *out.key;
    const std::uint64_t w = layer.width, h = layer.height;
    if (!out.has_predecessor) {
        std::vector<std::uint32_t> buffer = ctx.pool ? ctx.pool->take(w * h) : std::vector<std::uint32_t>{};
        buffer.assign(w * h, 0u);
        layer.pixels = std::move(buffer);
    }
    const SurfaceBuffer surface(layer.pixels.data(), layer.pixels.size(), w, h);
    const float lo_x = key.rect[0], lo_y = key.rect[1], hi_x = key.rect[2], hi_y = key.rect[3];
    const float fx = std::floor(lo_x), fy = std::floor(lo_y);
    const float clip[4] = {lo_x - fx, lo_y - fy, hi_x - fx, hi_y - fy};
    const mesh::Precision precision =
        (w > kFinePrecisionLimit || h > kFinePrecisionLimit) ? mesh::Precision::Coarse : mesh::Precision::Fine;

    const std::uint64_t tx0 = layer.x / kTileSize, ty0 = layer.y / kTileSize;
    const std::uint64_t nx = (layer.x + w + kTileSize - 1) / kTileSize - tx0;
    const std::uint64_t ny = (layer.y + h + kTileSize - 1) / kTileSize - ty0;
    const std::uint64_t cx0 = layer.x / kRedrawCellSize, cy0 = layer.y / kRedrawCellSize;
    const std::uint64_t ncx = (layer.x + w + kRedrawCellSize - 1) / kRedrawCellSize - cx0;
    const std::uint64_t ncy = (layer.y + h + kRedrawCellSize - 1) / kRedrawCellSize - cy0;
    const CellGrid grid{layer.x, layer.y, cx0, cy0, ncx, ncy};
    const auto draw = [&](const mesh::Clip64& window, const mesh::JobSink* s) {
        mesh::render_mesh(ctx.level, *ctx.textures, surface, clip, key.mesh, -fx, -fy, /*solid_colour=*/true,
                          /*rectangles=*/true, precision, window, s);
    };
    const std::uint64_t frame_w = static_cast<std::uint64_t>(ctx.width_f);
    const std::uint64_t frame_h = static_cast<std::uint64_t>(ctx.height_f);

    if (!out.has_predecessor) {
        const mesh::Clip64 whole{0, 0, static_cast<std::int64_t>(w), static_cast<std::int64_t>(h)};
        if (ctx.tile_hashes) {
            layer.steps.clear();
            layer.step_hashes.clear();
            StepLister lister{&key.mesh, &layer.steps, &layer.step_hashes};
            const mesh::JobSink sink{&StepLister::emit, &lister};
            draw(whole, &sink);
            grid.fold(layer.steps, layer.step_hashes, layer.cell_hashes);
            // Its redrawn boxes are listed only once it is drawn again over these pixels: their
            // room is taken now, with its other arrays, so that a later frame takes none.
            reserve_doubling(layer.redrawn, nx * ny);
        } else {
            draw(whole, nullptr);
        }
        canvas::layer_tiles(layer, ctx.tiles_x, ctx.tiles_y, frame_w, frame_h);
        out.redrawn_pixels = w * h;
        return;
    }

    // Over the predecessor's pixels: only the cells whose steps differ are drawn again. Within
    // each tile the box of its changed cells is cleared and drawn anew, cut to that box, so it
    // comes out as a fresh layer's; a box holds whole cells, and no step that reaches a pixel
    // of a cell outside the boxes changed, so those pixels are a fresh layer's already.
    //
    // The steps are the predecessor's but where the meshes differ: a pass takes a step from
    // the vertices of its triangle and the next one (and from where the mesh ends), so the
    // predecessor's steps that end a triangle before the meshes' first difference are the same
    // ones, and once a pass over this mesh starts a step in the part both meshes end with where
    // the predecessor's pass started one, the rest are the same too. Only the part in between
    // is listed and hashed again.
    RedrawScratch& scratch = redraw_scratch();
    if (layer.every_cell_runs >= kEveryCellRuns) {
        // The last few times every cell changed (a trace that moves all along): listing the
        // steps that differ before drawing would most likely find them all again. The layer is cleared and drawn whole,
        // listing its steps in the same pass, as a fresh one is; its tiles are composed again
        // whole. Whether every cell changed again decides the next frame's way.
        std::vector<std::uint64_t>& hashes = scratch.hashes;
        hashes.assign(layer.cell_hashes.begin(), layer.cell_hashes.end());
        std::fill(layer.pixels.begin(), layer.pixels.end(), 0u);
        layer.steps.clear();
        layer.step_hashes.clear();
        StepLister lister{&key.mesh, &layer.steps, &layer.step_hashes};
        const mesh::JobSink sink{&StepLister::emit, &lister};
        draw(mesh::Clip64{0, 0, static_cast<std::int64_t>(w), static_cast<std::int64_t>(h)}, &sink);
        grid.fold(layer.steps, layer.step_hashes, layer.cell_hashes);
        bool every = true;
        for (std::size_t i = 0; i < hashes.size() && every; ++i) every = hashes[i] != layer.cell_hashes[i];
        if (!every) layer.every_cell_runs = 0;
        canvas::layer_tiles(layer, ctx.tiles_x, ctx.tiles_y, frame_w, frame_h);
        assign_doubling(layer.redrawn, nx * ny, DamageRect{});
        for (std::uint64_t ty = 0; ty < ny; ++ty)
            for (std::uint64_t tx = 0; tx < nx; ++tx)
                layer.redrawn[ty * nx + tx] =
                    DamageRect{std::max((tx0 + tx) * kTileSize, layer.x), std::max((ty0 + ty) * kTileSize, layer.y),
                               std::min((tx0 + tx + 1) * kTileSize, layer.x + w),
                               std::min((ty0 + ty + 1) * kTileSize, layer.y + h)};
        layer.redrawn_any = true;
        out.redrawn_pixels = w * h;
        return;
    }
    const PreparedMesh& before = *out.predecessor_mesh;
    std::vector<mesh::JobRecord> steps = std::move(layer.steps);
    std::vector<std::uint64_t> step_hashes = std::move(layer.step_hashes);
    if (key.mesh.indices.size() == before.indices.size()) {
        list_changed_steps(ctx, key.mesh, before, steps, step_hashes, scratch,
                           [&](std::size_t from, SyncLister& lister) {
                               const mesh::JobSink sink{&SyncLister::emit, &lister, from, &lister.stop};
                               draw(mesh::Clip64{0, 0, 0, 0}, &sink);
                           });
    } else {
        const std::size_t n = key.mesh.indices.size(), m = before.indices.size();
        const auto same = [&](std::size_t a, std::size_t b) {
            return same_vertex(key.mesh.vertices[key.mesh.indices[a]], before.vertices[before.indices[b]]);
        };
        std::size_t head = 0;
        while (head < std::min(n, m) && same(head, head)) ++head;
        head -= head % 3;
        std::size_t tail = 0;
        while (tail < std::min(n, m) - head && same(n - 1 - tail, m - 1 - tail)) ++tail;
        tail -= tail % 3;
        std::size_t kept = 0;
        while (kept < steps.size() && steps[kept].first + 6 <= head) ++kept;
        std::vector<mesh::JobRecord>& middle = scratch.middle;
        std::vector<std::uint64_t>& middle_hashes = scratch.middle_hashes;
        middle.clear();
        middle_hashes.clear();
        StepLister lister{&key.mesh, &middle, &middle_hashes};
        if (tail != 0) {
            lister.tail = &steps;
            lister.tail_from = n - tail;
            lister.shift = n - m;
            lister.next_tail = kept;
        }
        const mesh::JobSink sink{&StepLister::emit, &lister,
                                 kept == 0 ? 0 : steps[kept - 1].first + steps[kept - 1].count, &lister.stop};
        draw(mesh::Clip64{0, 0, 0, 0}, &sink);
        const std::size_t replaced_end = lister.stop ? lister.synced : steps.size();
        for (std::size_t k = replaced_end; k < steps.size(); ++k) steps[k].first += n - m;
        const auto at = static_cast<std::ptrdiff_t>(kept), end = static_cast<std::ptrdiff_t>(replaced_end);
        steps.erase(steps.begin() + at, steps.begin() + end);
        steps.insert(steps.begin() + at, middle.begin(), middle.end());
        step_hashes.erase(step_hashes.begin() + at, step_hashes.begin() + end);
        step_hashes.insert(step_hashes.begin() + at, middle_hashes.begin(), middle_hashes.end());
    }
    std::vector<std::uint64_t>& hashes = scratch.hashes;
    grid.fold(steps, step_hashes, hashes);
    std::vector<std::uint8_t>& redo_cells = scratch.redo_cells;
    assign_doubling<std::uint8_t>(redo_cells, ncx * ncy, 0);
    bool any = false, every = true;
    for (std::size_t i = 0; i < redo_cells.size(); ++i) {
        if (hashes[i] != layer.cell_hashes[i]) redo_cells[i] = 1, any = true;
        else every = false;
    }
    layer.every_cell_runs = every ? static_cast<std::uint8_t>(layer.every_cell_runs + 1) : 0;
    // Copied into the layer's own array, of the same size (the rectangle is the predecessor's):
    // swapping arrays between layers of different sizes would grow one every frame.
    layer.cell_hashes.assign(hashes.begin(), hashes.end());
    layer.steps = std::move(steps);
    layer.step_hashes = std::move(step_hashes);
    if (!any) return;
    // Per tile, the box of its changed cells, in cells of the layer's grid (x1, y1 exclusive).
    struct CellBox {
        std::uint64_t x0 = ~std::uint64_t{0}, y0 = ~std::uint64_t{0}, x1 = 0, y1 = 0;
    };
    constexpr std::uint64_t kCellsPerTile = kTileSize / kRedrawCellSize;
    thread_local std::vector<CellBox> boxes;
    assign_doubling(boxes, nx * ny, CellBox{});
    std::vector<std::uint8_t>& redo = scratch.redo;
    assign_doubling<std::uint8_t>(redo, nx * ny, 0);
    for (std::uint64_t cy = 0; cy < ncy; ++cy)
        for (std::uint64_t cx = 0; cx < ncx; ++cx) {
            if (!redo_cells[cy * ncx + cx]) continue;
            const std::uint64_t t = ((cy0 + cy) / kCellsPerTile - ty0) * nx + (cx0 + cx) / kCellsPerTile - tx0;
            redo[t] = 1;
            CellBox& b = boxes[t];
            b.x0 = std::min(b.x0, cx);
            b.y0 = std::min(b.y0, cy);
            b.x1 = std::max(b.x1, cx + 1);
            b.y1 = std::max(b.y1, cy + 1);
        }
    // The windows, as the boxes in layer pixels; those side by side with the same rows are one.
    // They are cleared, then drawn in one pass over the steps that reach them: all of a window's
    // pixels come out as a fresh draw's, the unchanged cells in it included.
    std::vector<mesh::Clip64>& windows = scratch.windows;
    windows.clear();
    for (std::uint64_t ty = 0; ty < ny; ++ty) {
        std::size_t row_start = windows.size();
        for (std::uint64_t tx = 0; tx < nx; ++tx) {
            if (!redo[ty * nx + tx]) continue;
            const CellBox& b = boxes[ty * nx + tx];
            const auto rx0 = static_cast<std::int64_t>(std::max((cx0 + b.x0) * kRedrawCellSize, layer.x) - layer.x);
            const auto rx1 = static_cast<std::int64_t>(std::min((cx0 + b.x1) * kRedrawCellSize, layer.x + w) - layer.x);
            const auto ry0 = static_cast<std::int64_t>(std::max((cy0 + b.y0) * kRedrawCellSize, layer.y) - layer.y);
            const auto ry1 = static_cast<std::int64_t>(std::min((cy0 + b.y1) * kRedrawCellSize, layer.y + h) - layer.y);
            if (windows.size() > row_start && windows.back().x1 == rx0 && windows.back().y0 == ry0 &&
                windows.back().y1 == ry1)
                windows.back().x1 = rx1;
            else windows.push_back(mesh::Clip64{rx0, ry0, rx1, ry1});
        }
    }
    for (const mesh::Clip64& win : windows) {
        for (std::int64_t y = win.y0; y < win.y1; ++y)
            std::fill(layer.pixels.begin() + static_cast<std::ptrdiff_t>(static_cast<std::uint64_t>(y) * w +
                                                                         static_cast<std::uint64_t>(win.x0)),
                      layer.pixels.begin() + static_cast<std::ptrdiff_t>(static_cast<std::uint64_t>(y) * w +
                                                                         static_cast<std::uint64_t>(win.x1)),
                      0u);
        out.redrawn_pixels += static_cast<std::uint64_t>((win.x1 - win.x0) * (win.y1 - win.y0));
    }
    mesh::render_mesh(ctx.level, *ctx.textures, surface, clip, key.mesh, -fx, -fy, /*solid_colour=*/true,
                      /*rectangles=*/true, precision, windows.data(), windows.size(), nullptr, layer.steps.data(),
                      layer.steps.size());
    canvas::layer_tiles(layer, ctx.tiles_x, ctx.tiles_y, frame_w, frame_h, redo);
    assign_doubling(layer.redrawn, nx * ny, DamageRect{});
    for (std::size_t t = 0; t < redo.size(); ++t) {
        if (!redo[t]) continue;
        const CellBox& b = boxes[t];
        layer.redrawn[t] = DamageRect{std::max((cx0 + b.x0) * kRedrawCellSize, layer.x),
                                      std::max((cy0 + b.y0) * kRedrawCellSize, layer.y),
                                      std::min((cx0 + b.x1) * kRedrawCellSize, layer.x + w),
                                      std::min((cy0 + b.y1) * kRedrawCellSize, layer.y + h)};
    }
    layer.redrawn_any = true;
}

LayerOutcome render_layer(const LayerContext& ctx, std::uint64_t paint_index, const gui_core::ClippedPrimitive& prim) {
    LayerOutcome out = prepare_layer(ctx, paint_index, prim);
    if (out.kind == LayerOutcome::Kind::New) draw_layer(ctx, out);
    return out;
}

}  // namespace pipeline

Renderer::Renderer(bool bgra) : bgra_(bgra), level_(detect_simd_level()) {}

Renderer::Renderer(bool bgra, SimdLevel level) : bgra_(bgra) {
    const SimdLevel supported = detect_simd_level();
    level_ = static_cast<std::uint8_t>(level) <= static_cast<std::uint8_t>(supported) ? level : supported;
}

const Layer* Renderer::layer_for_paint_index(std::uint64_t paint_index) const {
    for (const auto& [key, layer] : cache_)
        if (layer.paint_order == paint_index) return &layer;
    return nullptr;
}

void Renderer::render(SurfaceBuffer target, const std::vector<gui_core::ClippedPrimitive>& primitives,
                      const gui_core::TexturesDelta& delta, float pixels_per_point) {
    if (target.length != target.width * target.height) fail("assertion failed: target length == width * height");
    render_tiled(target.width, target.height, primitives, delta, pixels_per_point);
    present(target);
}

void Renderer::render_tiled(std::uint64_t width, std::uint64_t height,
                            const std::vector<gui_core::ClippedPrimitive>& primitives,
                            const gui_core::TexturesDelta& delta, float pixels_per_point) {
    if (width == 0) fail("assertion failed: width > 0");
    if (height == 0) fail("assertion failed: height > 0");
    if (!(pixels_per_point > 0.0f)) fail("assertion failed: pixels_per_point > 0.0");
    stats_ = FrameStats{};

    const bool resized = width != width_ || height != height_;
    // The layers last frame's hits took go with the cache.
    if (resized || !tracking_)
        for (pipeline::LayerOutcome& o : outcomes_) o.taken = nullptr;
    if (resized) {
        frame_.assign(width * height, 0u);
        width_ = width;
        height_ = height;
        cache_.clear();
        // Two frames' worth of layers that went away wait for reuse.
        pool_.set_byte_limit(std::max<std::size_t>(width * height * sizeof(std::uint32_t) * 2, 1u << 22));
    }
    if (!tracking_) {
        for (auto& entry : cache_) pool_.give(std::move(entry.second.pixels));
        cache_.clear();
    }
    for (auto& entry : cache_) {
        entry.second.seen = false;
        entry.second.redrawn_any = false;
    }
    tiles_x_ = (width + kTileSize - 1) / kTileSize;
    tiles_y_ = (height + kTileSize - 1) / kTileSize;

    apply_textures_delta(delta);

    pipeline::LayerContext ctx;
    ctx.tiles_x = tiles_x_;
    ctx.tiles_y = tiles_y_;
    ctx.width_f = static_cast<float>(width);
    ctx.height_f = static_cast<float>(height);
    ctx.textures = &textures_;
    ctx.generations = &generations_;
    ctx.cache = &cache_;
    ctx.pool = &pool_;
    ctx.level = level_;
    ctx.bgra = bgra_;
    ctx.pixels_per_point = pixels_per_point;
    ctx.tile_hashes = tracking_;
    std::vector<pipeline::LayerOutcome>& outcomes = outcomes_;
    // A mesh of the size of last frame's in its place, beginning and ending with the same
    // vertices, is most likely the same one, which costs a comparison; any other is prepared anew.
    std::uint64_t fresh_vertices = 0;
    for (std::size_t i = 0; i < primitives.size(); ++i) {
        const auto* m = std::get_if<gui_core::Mesh>(&primitives[i].primitive);
        if (m == nullptr || m->vertices.empty()) continue;
        const auto* last = i < outcomes.size() ? &outcomes[i].source.vertices : nullptr;
        const bool alike = last && last->size() == m->vertices.size() &&
                           std::memcmp(&last->front(), &m->vertices.front(), sizeof(gui_core::Vertex)) == 0 &&
                           std::memcmp(&last->back(), &m->vertices.back(), sizeof(gui_core::Vertex)) == 0;
        if (!alike) fresh_vertices += m->vertices.size();
    }
    outcomes.resize(primitives.size());
    parallel_each(primitives.size(), grain_for(primitives.size(), fresh_vertices, kChunkVertices),
                  [&](std::size_t i) { pipeline::prepare_layer(ctx, i, primitives[i], outcomes[i]); });

    // The cache is only changed here, on the calling thread; its nodes stay where they are
    // while others are added, so the hits' pointers hold.
    for (pipeline::LayerOutcome& o : outcomes) {
        if (o.kind != pipeline::LayerOutcome::Kind::Hit) continue;
        // Identical primitives each need a layer of their own, with the same pixels: the
        // first one painted takes the one painted first last time, so their order holds.
        // The layers equal to the key are those of its bucket with its hash that are the hit
        // or compare equal: the hit itself, almost always the only one, is not compared again.
        Layer* layer = nullptr;
        const std::size_t bucket = cache_.bucket(*o.key);
        for (auto it = cache_.begin(bucket); it != cache_.end(bucket); ++it) {
            if (it->first.hash != o.key->hash || (&it->second != o.hit && !identity::same_layer(it->first, *o.key)))
                continue;
            if (!it->second.seen && (!layer || it->second.paint_order < layer->paint_order)) layer = &it->second;
        }
        if (!layer) {
            Layer copy = *o.hit;
            copy.serial = ++serial_counter_;
            layer = &cache_.emplace(std::move(*o.key), std::move(copy))->second;
        }
        layer->seen = true;
        o.taken = layer;
        layer->paint_order = o.paint_index;
        layer->x = o.x0;
        layer->y = o.y0;
    }
    // A new layer over the pixels of one that goes away (same texture and generation) is
    // drawn over that one's pixels where its steps differ: the one last painted nearest to it.
    std::vector<std::size_t>& fresh = fresh_;
    fresh.clear();
    // At most one for each primitive: grown, if ever, only by a frame of more primitives than
    // any before, not by how many of them happen to be new in this one.
    if (fresh.capacity() < outcomes.size()) fresh.reserve(outcomes.capacity());
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        pipeline::LayerOutcome& o = outcomes[i];
        if (o.kind != pipeline::LayerOutcome::Kind::New) continue;
        fresh.push_back(i);
        if (!tracking_) continue;
        Layer* best = nullptr;
        const LayerKey* key_of_best = nullptr;
        std::uint64_t best_distance = 0;
        for (auto& [key, layer] : cache_) {
            if (layer.seen || layer.pixels.empty() || layer.cell_hashes.empty()) continue;
            // The rasteriser's clip is the layer's rectangle in whole pixels, whatever the fraction.
            if (layer.x != o.layer.x || layer.y != o.layer.y || layer.width != o.layer.width ||
                layer.height != o.layer.height || key.mesh.texture_id != o.key->mesh.texture_id ||
                key.texture_generation != o.key->texture_generation)
                continue;
            const std::uint64_t distance = layer.paint_order > o.paint_index ? layer.paint_order - o.paint_index
                                                                             : o.paint_index - layer.paint_order;
            if (!best || distance < best_distance) best = &layer, key_of_best = &key, best_distance = distance;
        }
        if (best == nullptr) {
            // Drawn whole, into the arrays of a layer gone from the cache: their storage is
            // reused, their contents are written anew. Those with room for a step per triangle
            // and for the layer's cells and tiles that waste the least, else those with the most
            // room for steps: a steady frame finds arrays that need not grow.
            if (!spare_arrays_.empty()) {
                const Layer& l = o.layer;
                const std::size_t need = o.key->mesh.indices.size() / 3;
                const std::size_t cells =
                    ((l.x + l.width + kRedrawCellSize - 1) / kRedrawCellSize - l.x / kRedrawCellSize) *
                    ((l.y + l.height + kRedrawCellSize - 1) / kRedrawCellSize - l.y / kRedrawCellSize);
                const std::size_t tiles = ((l.x + l.width + kTileSize - 1) / kTileSize - l.x / kTileSize) *
                                          ((l.y + l.height + kTileSize - 1) / kTileSize - l.y / kTileSize);
                const auto fits = [&](const Layer& a) {
                    return a.steps.capacity() >= need && a.step_hashes.capacity() >= need &&
                           a.cell_hashes.capacity() >= cells && a.tile_state.capacity() >= tiles &&
                           a.tiles.capacity() >= tiles && a.redrawn.capacity() >= tiles;
                };
                std::size_t pick = 0;
                for (std::size_t k = 1; k < spare_arrays_.size(); ++k) {
                    const Layer& a = spare_arrays_[k];
                    const Layer& b = spare_arrays_[pick];
                    const bool fa = fits(a), fb = fits(b);
                    if (fa != fb ? fa : (a.steps.capacity() < b.steps.capacity()) == fa) pick = k;
                }
                Layer& from = spare_arrays_[pick];
                // When no spare has room for all of them, each array too small is traded for a
                // large enough one of another spare: the spares stay whole sets, and the layer
                // grows none that some spare could hold.
                const auto trade = [&](auto member, std::size_t n) {
                    if ((from.*member).capacity() >= n) return;
                    for (Layer& other : spare_arrays_)
                        if (&other != &from && (other.*member).capacity() >= n) {
                            std::swap(from.*member, other.*member);
                            return;
                        }
                };
                if (!fits(from)) {
                    trade(&Layer::steps, need);
                    trade(&Layer::step_hashes, need);
                    trade(&Layer::cell_hashes, cells);
                    trade(&Layer::tile_state, tiles);
                    trade(&Layer::tiles, tiles);
                    trade(&Layer::redrawn, tiles);
                }
                std::swap(o.layer.steps, from.steps);
                std::swap(o.layer.step_hashes, from.step_hashes);
                std::swap(o.layer.cell_hashes, from.cell_hashes);
                std::swap(o.layer.tile_state, from.tile_state);
                std::swap(o.layer.tiles, from.tiles);
                std::swap(o.layer.redrawn, from.redrawn);
                std::swap(spare_arrays_[pick], spare_arrays_.back());
                spare_arrays_.pop_back();
            }
            continue;
        }
        o.has_predecessor = true;
        o.layer.pixels = std::move(best->pixels);
        o.layer.cell_hashes = std::move(best->cell_hashes);
        o.layer.steps = std::move(best->steps);
        o.layer.step_hashes = std::move(best->step_hashes);
        o.predecessor_mesh = &key_of_best->mesh;
        o.layer.tile_state = std::move(best->tile_state);
        o.layer.tiles = std::move(best->tiles);
        o.layer.redrawn = std::move(best->redrawn);
        o.predecessor_serial = best->serial;
        o.layer.every_cell_runs = best->every_cell_runs;
        best->pixels.clear();
        best->cell_hashes.clear();
    }
    std::uint64_t fresh_pixels = 0;
    for (const std::size_t i : fresh) {
        const Layer& l = outcomes[i].layer;
        fresh_pixels += l.width * l.height / (outcomes[i].has_predecessor ? kRedrawShare : 1);
    }
    parallel_each(fresh.size(), grain_for(fresh.size(), fresh_pixels, kChunkPixels),
                  [&](std::size_t i) { pipeline::draw_layer(ctx, outcomes[fresh[i]]); });
    // The layers that went away give up their entries first: a new layer that replaces one of
    // them (a screen drawn again every other frame) then finds that one's arrays, of its size,
    // among the spares, and a steady frame grows none.
    for (auto it = cache_.begin(); it != cache_.end();) {
        if (it->second.seen) {
            ++it;
            continue;
        }
        pool_.give(std::move(it->second.pixels));
        // Its arrays, unless a successor took them, wait for a layer drawn whole: the entry that
        // keeps them is soon filled with another layer, which would free them.
        Layer& gone = it->second;
        if (gone.steps.capacity() != 0 && spare_arrays_.size() < kSpareArrays) {
            spare_arrays_.emplace_back();
            Layer& keep = spare_arrays_.back();
            keep.steps = std::move(gone.steps);
            keep.step_hashes = std::move(gone.step_hashes);
            keep.cell_hashes = std::move(gone.cell_hashes);
            keep.tile_state = std::move(gone.tile_state);
            keep.tiles = std::move(gone.tiles);
            keep.redrawn = std::move(gone.redrawn);
        }
        const auto next = std::next(it);
        // About as many layers go away as come in a steady frame; more are not kept.
        if (spare_nodes_.size() < kSpareNodes) spare_nodes_.push_back(cache_.extract(it));
        else cache_.erase(it);
        it = next;
    }
    for (pipeline::LayerOutcome& o : outcomes) {
        switch (o.kind) {
            case pipeline::LayerOutcome::Kind::Skipped: break;
            case pipeline::LayerOutcome::Kind::Hit: break;
            case pipeline::LayerOutcome::Kind::New:
                ++stats_.new_layers;
                stats_.new_layer_pixels += o.layer.width * o.layer.height;
                if (o.has_predecessor) ++stats_.redrawn_layers;
                stats_.redrawn_pixels += o.redrawn_pixels;
                // Drawn over its predecessor's pixels, it keeps its name: its tiles compare only
                // where it drew again.
                o.layer.serial = o.has_predecessor ? o.predecessor_serial : ++serial_counter_;
                o.layer.seen = true;
                if (spare_nodes_.empty()) {
                    cache_.emplace(std::move(*o.key), std::move(o.layer));
                } else {
                    // The entry whose key's arrays fit this mesh most tightly: they come back to
                    // this place for next frame's mesh, most likely of the same size, so a steady
                    // frame prepares every mesh into arrays large enough for it.
                    // A layer drawn over its predecessor's pixels takes that one's entry when it
                    // fits: a part drawn again only on some frames then trades arrays with its own
                    // earlier drawing, never with a part of another size.
                    const std::size_t ni = o.key->mesh.indices.size(), nv = o.key->mesh.vertices.size();
                    std::size_t pick = spare_nodes_.size() - 1, best_room = ~std::size_t{0};
                    for (std::size_t k = 0; k < spare_nodes_.size(); ++k) {
                        const PreparedMesh& pm = spare_nodes_[k].key().mesh;
                        if (pm.indices.capacity() < ni || pm.vertices.capacity() < nv) continue;
                        const std::size_t room = (pm.indices.capacity() - ni) + (pm.vertices.capacity() - nv);
                        if (o.has_predecessor && spare_nodes_[k].mapped().serial == o.predecessor_serial) {
                            pick = k;
                            break;
                        }
                        if (room < best_room) best_room = room, pick = k;
                    }
                    std::swap(spare_nodes_[pick], spare_nodes_.back());
                    Cache::node_type node = std::move(spare_nodes_.back());
                    spare_nodes_.pop_back();
                    // The old key's arrays go to the outcome, emptied, for the next mesh
                    // prepared in its place.
                    PreparedMesh storage = std::move(node.key().mesh);
                    node.key() = std::move(*o.key);
                    node.mapped() = std::move(o.layer);
                    cache_.insert(std::move(node));
                    storage.indices.clear();
                    storage.vertices.clear();
                    o.key.emplace();
                    o.key->mesh = std::move(storage);
                }
                break;
        }
    }

    mark_tiles(resized);
    stats_.cached_layers = cache_.size();
    stats_.resized = resized;

    if (stats_.dirty_tiles != 0) composite(resized || !tracking_);
    collect_damage();
    std::swap(tile_start_, last_tile_start_);
    std::swap(tile_serials_, last_tile_serials_);
    free_textures(delta);
}

void Renderer::mark_tiles(bool resized) {
    std::vector<const Layer*>& layers = painted_;
    layers.clear();
    reserve_doubling(layers, cache_.size());
    for (const auto& entry : cache_)
        if (!entry.second.tiles.empty()) layers.push_back(&entry.second);
    std::sort(layers.begin(), layers.end(),
              [](const Layer* a, const Layer* b) { return a->paint_order < b->paint_order; });

    // Per tile, the layers over it in paint order.
    const std::size_t tile_count = tiles_x_ * tiles_y_;
    tile_start_.assign(tile_count + 1, 0);
    for (const Layer* l : layers)
        for (const TileCoord t : l->tiles) ++tile_start_[t.y * tiles_x_ + t.x + 1];
    for (std::size_t i = 0; i < tile_count; ++i) tile_start_[i + 1] += tile_start_[i];
    // As many as the layers' tiles: grown with room to spare, as the count moves a little
    // from frame to frame.
    const std::size_t listed = tile_start_[tile_count];
    reserve_doubling(tile_serials_, listed);
    reserve_doubling(tile_layers_, listed);
    reserve_doubling(tile_opaque_, listed);
    tile_serials_.resize(listed);
    tile_layers_.resize(listed);
    tile_opaque_.resize(listed);
    std::vector<std::uint32_t>& fill = tile_fill_;
    fill.assign(tile_start_.begin(), tile_start_.end() - 1);
    for (const Layer* l : layers)
        for (const TileCoord t : l->tiles) {
            const std::uint32_t at = fill[t.y * tiles_x_ + t.x]++;
            tile_serials_[at] = l->serial;
            tile_layers_[at] = l;
            tile_opaque_[at] = t.opaque;
        }

    // Dirty where the list differs from the last frame's: that covers a layer that appeared,
    // went away, was drawn anew or moved in the paint order; and where a layer drawn again
    // over its predecessor's pixels drew.
    // A tile whose list is the same is composed again only over the part its layers drew again:
    // elsewhere in it no layer's pixels changed, so the frame's are those of a full composition.
    const bool all = resized || !tracking_ || last_tile_start_.size() != tile_start_.size();
    tile_flags_.assign(tile_count, 0);
    tile_boxes_.resize(tile_count);
    for (const Layer* l : layers) {
        if (!l->redrawn_any) continue;
        const std::uint64_t tx0 = l->x / kTileSize, ty0 = l->y / kTileSize;
        const std::uint64_t nx = (l->x + l->width + kTileSize - 1) / kTileSize - tx0;
        for (const TileCoord t : l->tiles) {
            const DamageRect& r = l->redrawn[(t.y - ty0) * nx + (t.x - tx0)];
            if (r.x0 >= r.x1) continue;
            const std::size_t i = t.y * tiles_x_ + t.x;
            DamageRect& box = tile_boxes_[i];
            if (tile_flags_[i] & kTileDirty) {
                box = DamageRect{std::min(box.x0, r.x0), std::min(box.y0, r.y0), std::max(box.x1, r.x1),
                                 std::max(box.y1, r.y1)};
            } else {
                box = r;
                tile_flags_[i] = kTileDirty;
            }
        }
    }
    for (std::size_t i = 0; i < tile_count; ++i) {
        const std::uint32_t b = tile_start_[i], e = tile_start_[i + 1];
        std::uint8_t f = b != e ? kTileCovered : 0;
        const bool redrawn = tile_flags_[i] & kTileDirty;
        bool whole = all;
        if (!whole) {
            const std::uint32_t lb = last_tile_start_[i], le = last_tile_start_[i + 1];
            whole = (e - b) != (le - lb) ||
                    !std::equal(tile_serials_.begin() + b, tile_serials_.begin() + e, last_tile_serials_.begin() + lb);
        }
        if (whole) {
            const std::uint64_t tx = i % tiles_x_, ty = i / tiles_x_;
            tile_boxes_[i] = DamageRect{tx * kTileSize, ty * kTileSize, std::min(width_, (tx + 1) * kTileSize),
                                        std::min(height_, (ty + 1) * kTileSize)};
        }
        if (whole || redrawn) f |= kTileDirty;
        tile_flags_[i] = f;
        if (f & kTileDirty) ++stats_.dirty_tiles;
        if (f & kTileCovered) ++stats_.covered_tiles;
    }
}

void Renderer::composite(bool all_changed) {
    const SurfaceBuffer frame(frame_.data(), frame_.size(), width_, height_);
    const SimdLevel level = level_;
    parallel_each(tiles_y_, grain_for(tiles_y_, stats_.dirty_tiles, kChunkTiles), [&](std::size_t ty) {
        for (std::uint64_t tx = 0; tx < tiles_x_; ++tx) {
            const std::size_t idx = ty * tiles_x_ + tx;
            if (!(tile_flags_[idx] & kTileDirty)) continue;
            const DamageRect& box = tile_boxes_[idx];
            const std::uint64_t x0 = box.x0, x1 = box.x1, y0 = box.y0, y1 = box.y1;
            const std::uint64_t n = x1 - x0;
            // The box is composed aside, then compared with the frame row by row: only rows that
            // came out different are written back, so a box composed again to the same pixels
            // costs no copy of them.
            std::array<std::uint32_t, kTileSize * kTileSize> composed;
            // Under the topmost layer that covers the tile opaquely nothing shows: the tile starts
            // as that layer's pixels (the same as blending it over anything, alpha being 255).
            std::uint32_t first = tile_start_[idx];
            for (std::uint32_t k = tile_start_[idx + 1]; k > tile_start_[idx]; --k)
                if (tile_opaque_[k - 1]) {
                    first = k - 1;
                    break;
                }
            const Layer* base = tile_opaque_.empty() || first == tile_start_[idx + 1] || !tile_opaque_[first]
                                    ? nullptr
                                    : tile_layers_[first];
            for (std::uint64_t y = y0; y < y1; ++y) {
                std::uint32_t* row = composed.data() + (y - y0) * n;
                if (base) {
                    const std::uint32_t* src = base->pixels.data() + (y - base->y) * base->width + (x0 - base->x);
                    std::copy(src, src + n, row);
                } else {
                    std::fill(row, row + n, 0u);
                }
            }
            for (std::uint32_t k = base ? first + 1 : first; k < tile_start_[idx + 1]; ++k) {
                const Layer& l = *tile_layers_[k];
                const std::uint64_t ix0 = std::max(x0, l.x), ix1 = std::min(x1, l.x + l.width);
                const std::uint64_t iy0 = std::max(y0, l.y), iy1 = std::min(y1, l.y + l.height);
                if (ix0 >= ix1 || iy0 >= iy1) continue;
                const std::uint64_t m = ix1 - ix0;
                for (std::uint64_t y = iy0; y < iy1; ++y)
                    color::blend_row(level, l.pixels.data() + (y - l.y) * l.width + (ix0 - l.x), m,
                                     composed.data() + (y - y0) * n + (ix0 - x0), m);
            }
            bool changed = all_changed;
            for (std::uint64_t y = y0; y < y1; ++y) {
                const std::uint32_t* row = composed.data() + (y - y0) * n;
                std::uint32_t* to = frame.pixels + y * width_ + x0;
                if (std::equal(row, row + n, to)) continue;
                std::copy(row, row + n, to);
                changed = true;
            }
            if (changed) tile_flags_[idx] |= kTileChanged;
        }
    });
    stats_.composited_tiles = stats_.dirty_tiles;
    for (std::uint8_t f : tile_flags_)
        if (f & kTileChanged) ++stats_.changed_tiles;
}

void Renderer::collect_damage() {
    damage_.clear();
    // Never more rectangles than tiles: however the damage falls, the list does not grow.
    damage_.reserve(tiles_x_ * tiles_y_);
    for (std::uint64_t ty = 0; ty < tiles_y_; ++ty) {
        const std::uint64_t py0 = ty * kTileSize, py1 = std::min(height_, py0 + kTileSize);
        for (std::uint64_t tx = 0; tx < tiles_x_;) {
            if (!(tile_flags_[ty * tiles_x_ + tx] & kTileChanged)) {
                ++tx;
                continue;
            }
            std::uint64_t end = tx + 1;
            while (end < tiles_x_ && (tile_flags_[ty * tiles_x_ + end] & kTileChanged)) ++end;
            const std::uint64_t x0 = tx * kTileSize, x1 = std::min(width_, end * kTileSize);
            // A run under one of the same columns extends it downwards.
            auto above = std::find_if(damage_.begin(), damage_.end(),
                                      [&](const DamageRect& r) { return r.x0 == x0 && r.x1 == x1 && r.y1 == py0; });
            if (above != damage_.end()) above->y1 = py1;
            else damage_.push_back(DamageRect{x0, py0, x1, py1});
            tx = end;
        }
    }
}

void Renderer::present_damage(SurfaceBuffer target) const {
    if (frame_.empty()) return;
    if (target.length != frame_.size() || target.width != width_ || target.height != height_)
        fail("assertion failed: target length == frame length");
    for (const DamageRect& r : damage_)
        for (std::uint64_t y = r.y0; y < r.y1; ++y)
            std::copy(frame_.data() + y * width_ + r.x0, frame_.data() + y * width_ + r.x1,
                      target.pixels + y * width_ + r.x0);
}

void Renderer::present(SurfaceBuffer target) const {
    if (frame_.empty()) return;
    if (frame_.size() != width_ * height_ || target.length != frame_.size() || target.width != width_ ||
        target.height != height_)
        fail("assertion failed: target length == frame length");
    const SimdLevel level = level_;
    parallel_each(tiles_y_, grain_for(tiles_y_, stats_.covered_tiles, kChunkTiles), [&](std::size_t ty) {
        const std::uint64_t y0 = ty * kTileSize, y1 = std::min(height_, y0 + kTileSize);
        for (std::uint64_t tx = 0; tx < tiles_x_; ++tx) {
            if (!(tile_flags_[ty * tiles_x_ + tx] & kTileCovered)) continue;
            const std::uint64_t x0 = tx * kTileSize, x1 = std::min(width_, x0 + kTileSize);
            for (std::uint64_t y = y0; y < y1; ++y)
                color::blend_row(level, frame_.data() + y * width_ + x0, x1 - x0, target.pixels + y * width_ + x0,
                                 x1 - x0);
        }
    });
}

void Renderer::apply_textures_delta(const gui_core::TexturesDelta& delta) {
    auto bump = [&](const gui_core::TextureId& id) {
        if (generation_counter_ == std::numeric_limits<std::uint64_t>::max()) fail("texture generations exhausted");
        ++generation_counter_;
        generations_[id] = generation_counter_;
    };
    for (const auto& [id, d] : delta.set) {
        const gui_core::ColorImage& img = d.image;
        if (img.pixels.size() != img.width * img.height) fail("assertion failed: image pixels == width * height");
        if (!d.pos) {
            // A texture of no texels could never be sampled; such an entry changes nothing.
            if (img.width == 0 || img.height == 0) continue;
            texture::RasterTexture t;
            t.texels.resize(img.pixels.size());
            for (std::size_t i = 0; i < img.pixels.size(); ++i) t.texels[i] = textures::to_order(img.pixels[i], bgra_);
            t.width = img.width;
            t.height = img.height;
            t.width_f = static_cast<float>(img.width);
            t.height_f = static_cast<float>(img.height);
            t.options = d.options;
            t.first_texel = t.texels[0];
            t.width_m1 = static_cast<std::int32_t>(img.width - 1);
            t.height_m1 = static_cast<std::int32_t>(img.height - 1);
            textures_.insert_or_assign(id, std::move(t));
            bump(id);
        } else {
            const auto it = textures_.find(id);
            if (it == textures_.end()) continue;
            texture::RasterTexture& t = it->second;
            const std::size_t px = (*d.pos)[0], py = (*d.pos)[1];
            // Texels of a patch that reach past the texture are dropped.
            for (std::size_t r = 0; r < img.height; ++r) {
                if (py + r >= t.height) break;
                for (std::size_t c = 0; c < img.width; ++c) {
                    if (px + c >= t.width) break;
                    t.texels[(py + r) * t.width + px + c] = textures::to_order(img.pixels[r * img.width + c], bgra_);
                }
            }
            t.options = d.options;
            t.first_texel = t.texels[0];
            bump(id);
        }
    }
}

void Renderer::free_textures(const gui_core::TexturesDelta& delta) {
    for (const gui_core::TextureId& id : delta.free) {
        textures_.erase(id);
        generations_.erase(id);
    }
}

}  // namespace raster_core
