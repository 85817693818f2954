// The CPU renderer: turns the GUI library's tessellated frame into 32-bit premultiplied
// pixels, keeping one cached layer per primitive and recompositing only damaged tiles.
//
// Damage: a tile is dirty when the list of layers over it, in paint order, differs from the
// previous frame's (a layer appeared, went away, changed or moved in the order). Only dirty
// tiles are composited again; those whose pixels then differ from the last frame's are the
// damage, and present_damage copies only them, so a kept target stays equal to what a full
// redraw would give. A new layer over the same pixels as one that went away (the same
// rectangle, texture and texture generation) takes that one's pixels and draws again only where
// the rasteriser's steps differ: in each tile, the box of the small cells whose steps differ,
// cut to that box: the same pixels as a fresh rasterisation; a tile whose layer list stayed the
// same is composited again only over the boxes drawn again in it. Mesh layers cover whole cells
// of the frame where the clip allows, so a shape that sways within its cells keeps its
// rectangle and can be drawn again that way. One thread uses a renderer; its
// workers come from one pool shared by every renderer of the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gui_core/output.hpp"
#include "raster_core/mesh.hpp"
#include "raster_core/simd.hpp"
#include "raster_core/surface.hpp"
#include "raster_core/texture.hpp"
#include "raster_core/triangle.hpp"

namespace raster_core {

inline constexpr std::uint64_t kTileSize = 64;
// A layer drawn again over its predecessor's pixels tells the steps that changed cell by cell of
// this size (a divisor of the tile size): a small animated part redraws few pixels of its tile.
inline constexpr std::uint64_t kRedrawCellSize = 32;
static_assert(kTileSize % kRedrawCellSize == 0);
inline constexpr std::uint64_t kMaxLayerSize = 8192;        // larger layers are not drawn
inline constexpr std::uint64_t kFinePrecisionLimit = 4096;  // larger layers use coarse precision

struct LayerKey {
    PreparedMesh mesh;
    float rect[4] = {0, 0, 0, 0};   // min x, min y, max x, max y, device pixels
    std::uint64_t paint_index = 0;  // where it was first painted; no part of the identity
    std::uint64_t texture_generation = 0;
    std::uint32_t hash = 0;
};

namespace identity {

LayerKey primitive_identity(std::uint64_t paint_index, const float rect[4], PreparedMesh mesh,
                            const texture::GenerationMap& generations);
std::uint32_t identity_hash(const LayerKey& key);
bool same_layer(const LayerKey& a, const LayerKey& b);

struct KeyHash {
    std::size_t operator()(const LayerKey& k) const noexcept { return k.hash; }
};
struct KeyEqual {
    bool operator()(const LayerKey& a, const LayerKey& b) const noexcept { return same_layer(a, b); }
};

}  // namespace identity

struct TileCoord {
    std::uint16_t x;
    std::uint16_t y;
    // The layer covers all of the tile with opaque pixels: what lies under it there is hidden.
    bool opaque = false;
    friend bool operator==(const TileCoord&, const TileCoord&) = default;
};

// A damaged rectangle of the frame, in pixels (x1, y1 exclusive).
struct DamageRect {
    std::uint64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    friend bool operator==(const DamageRect&, const DamageRect&) = default;
};

struct Layer {
    std::vector<std::uint32_t> pixels;
    std::vector<TileCoord> tiles;
    // Per cell of the frame (kRedrawCellSize square) the layer's rectangle reaches, row by row
    // from its top-left cell: a hash of the drawing steps that reach the cell, so that a layer
    // drawn anew over the same rectangle keeps the pixels of the cells whose steps are the same.
    std::vector<std::uint64_t> cell_hashes;
    // The drawing steps that may draw, in order, and their hashes: a layer drawn anew over the
    // same rectangle lists and hashes again only those where its mesh differs from this one's.
    std::vector<mesh::JobRecord> steps;
    std::vector<std::uint64_t> step_hashes;
    // Per tile of the frame the layer's rectangle reaches (row by row from its top-left tile):
    // whether the layer has pixels there (kTileAny) and covers the tile opaquely (kTileOpaque too).
    std::vector<std::uint8_t> tile_state;
    // This frame only: drawn again over its predecessor's pixels, keeping its name. Per tile of
    // its rectangle (as tile_state), the part of the frame drawn again there, empty where none
    // was: the tiles compose again only that part.
    std::vector<DamageRect> redrawn;
    bool redrawn_any = false;
    // How many of its last drawings over its predecessor's pixels in a row found every cell
    // changed (counted up to the number that has it drawn whole).
    std::uint8_t every_cell_runs = 0;
    std::uint64_t x = 0, y = 0;
    std::uint64_t width = 0, height = 0;
    std::uint64_t paint_order = 0;
    std::uint64_t serial = 0;  // unique per renderer: the tiles' layer lists name layers by it
    bool seen = true;

    Layer() = default;
    Layer(std::uint64_t x0, std::uint64_t y0, std::uint64_t w, std::uint64_t h, std::uint64_t order);
    // Takes `buffer` for its pixels (cleared to transparent), so a pooled one is reused.
    Layer(std::uint64_t x0, std::uint64_t y0, std::uint64_t w, std::uint64_t h, std::uint64_t order,
          std::vector<std::uint32_t> buffer);
};

// Pixel buffers of layers that went away, for new layers to reuse: a fresh large buffer costs
// the kernel's page clearing on first touch, every frame. Bounded in count and bytes. Any thread.
class BufferPool {
public:
    // A buffer of at least n pixels' capacity when one is kept (the smallest such), else empty.
    std::vector<std::uint32_t> take(std::size_t n);
    // Kept unless it alone is over the limit; the buffers kept longest go to make room for it.
    void give(std::vector<std::uint32_t> buffer);
    void set_byte_limit(std::size_t bytes);
    std::size_t size() const;

private:
    // Frees the oldest buffers until at most count are kept in at most bytes.
    void drop_oldest(std::size_t count, std::size_t bytes);

    mutable std::mutex mutex_;
    std::vector<std::vector<std::uint32_t>> buffers_;  // in the order they were given
    std::size_t bytes_ = 0;
    std::size_t limit_ = 0;
};

// Dirty: composited again this frame; changed: and its pixels came out different.
enum TileFlags : std::uint8_t { kTileDirty = 1, kTileCovered = 2, kTileChanged = 4 };

enum TileState : std::uint8_t { kTileAny = 1, kTileOpaque = 2 };

namespace canvas {
// The tiles of a width x height frame the layer has pixels in, and which of them it covers
// opaquely.
void layer_tiles(Layer& layer, std::uint64_t tiles_x, std::uint64_t tiles_y, std::uint64_t width, std::uint64_t height);
// The same for the tiles of the layer marked in `redo` (one per tile of its rectangle, as
// tile_state), keeping the state of the others.
void layer_tiles(Layer& layer, std::uint64_t tiles_x, std::uint64_t tiles_y, std::uint64_t width, std::uint64_t height,
                 const std::vector<std::uint8_t>& redo);
}  // namespace canvas

// What the last call of render_tiled did, for tests and benchmarks.
struct FrameStats {
    std::uint64_t new_layers = 0;        // primitives rasterised
    std::uint64_t dirty_tiles = 0;       // tiles marked dirty
    std::uint64_t composited_tiles = 0;  // tiles composited again
    std::uint64_t changed_tiles = 0;     // of those, tiles whose pixels changed: the damage
    std::uint64_t covered_tiles = 0;     // tiles some layer has pixels in
    std::uint64_t cached_layers = 0;     // layers kept after eviction
    std::uint64_t new_layer_pixels = 0;  // pixels of the layers rasterised
    std::uint64_t redrawn_layers = 0;    // of the new layers, those drawn over a predecessor's pixels
    std::uint64_t redrawn_pixels = 0;    // pixels drawn again in them
    bool resized = false;
};

namespace pipeline {

struct LayerContext {
    std::uint64_t tiles_x = 0, tiles_y = 0;
    float width_f = 0, height_f = 0;
    const texture::TextureMap* textures = nullptr;
    const texture::GenerationMap* generations = nullptr;
    const std::unordered_multimap<LayerKey, Layer, identity::KeyHash, identity::KeyEqual>* cache = nullptr;
    BufferPool* pool = nullptr;  // optional
    SimdLevel level = SimdLevel::Scalar;
    bool bgra = false;
    float pixels_per_point = 1.0f;
    bool tile_hashes = true;  // off, new layers can never be drawn again in part
};

struct LayerOutcome {
    enum class Kind : std::uint8_t { Skipped, New, Hit };
    Kind kind = Kind::Skipped;
    std::optional<LayerKey> key;  // new and hit
    Layer layer;                  // new: its rectangle, then its pixels
    const Layer* hit = nullptr;   // hit: the cached layer
    // Kept from frame to frame: the cached layer a hit took, which stays in the cache while it
    // is taken. A mesh equal to the one it was a hit for, over the same rectangle and texture
    // generation, is that layer's key again: no lookup compares the meshes.
    const Layer* taken = nullptr;
    std::uint64_t paint_index = 0;
    std::uint64_t x0 = 0, y0 = 0;
    // New: the pixels, tile hashes and states of a layer that went away over the same
    // rectangle, texture and texture generation, to draw again only where the steps differ.
    bool has_predecessor = false;
    std::uint64_t predecessor_serial = 0;
    const PreparedMesh* predecessor_mesh = nullptr;  // of the cache's key of the predecessor
    std::uint64_t redrawn_pixels = 0;
    // Kept from frame to frame: the mesh as given that the key's prepared mesh was made from
    // last time, with the scale and channel order. While the key still holds that prepared mesh
    // (it did not go into the cache), an equal mesh is not prepared or hashed again.
    struct Source {
        std::vector<gui_core::Vertex> vertices;
        std::vector<std::uint32_t> indices;
        gui_core::TextureId texture_id;
        float pixels_per_point = 0;
        bool bgra = false;
        gui_core::Pos2 min, max;    // of the prepared positions
        std::uint64_t content = 0;  // the primitive's name for its mesh, 0 if it had none
    };
    Source source;
};

// The primitive's key, and its cached layer if there is one; a new one only gets its rectangle.
LayerOutcome prepare_layer(const LayerContext& context, std::uint64_t paint_index,
                           const gui_core::ClippedPrimitive& primitive);
// The same into an outcome of an earlier frame, whose prepared mesh's arrays are reused.
void prepare_layer(const LayerContext& context, std::uint64_t paint_index, const gui_core::ClippedPrimitive& primitive,
                   LayerOutcome& out);
// Draws the new layer of an outcome of prepare_layer (over its predecessor's pixels if given).
void draw_layer(const LayerContext& context, LayerOutcome& outcome);
// Both: the primitive's layer as a fresh rasterisation would give it.
LayerOutcome render_layer(const LayerContext& context, std::uint64_t paint_index,
                          const gui_core::ClippedPrimitive& primitive);

}  // namespace pipeline

class Renderer {
public:
    // Kernel level detected from the processor.
    explicit Renderer(bool bgra);
    // Kernel level forced (tests, benchmarks); never above what the processor supports.
    Renderer(bool bgra, SimdLevel level);

    void render(SurfaceBuffer target, const std::vector<gui_core::ClippedPrimitive>& primitives,
                const gui_core::TexturesDelta& delta, float pixels_per_point);
    void render_tiled(std::uint64_t width, std::uint64_t height,
                      const std::vector<gui_core::ClippedPrimitive>& primitives, const gui_core::TexturesDelta& delta,
                      float pixels_per_point);
    // Blends the frame over the target in every tile some layer covers.
    void present(SurfaceBuffer target) const;
    // Copies the damaged tiles of the frame into a target that holds the previous frame (or was
    // zeroed when the size changed), which then equals a full redraw on zeros.
    void present_damage(SurfaceBuffer target) const;
    // The last frame's changed tiles as a few rectangles: rows of changed tiles, merged down
    // where a row's run has the same columns as the one above. Empty when nothing changed.
    const std::vector<DamageRect>& damage() const { return damage_; }
    // Off, every frame is drawn again from nothing: the reference that damage is measured against.
    void set_damage_tracking(bool on) { tracking_ = on; }

    SimdLevel kernel_level() const { return level_; }
    bool bgra() const { return bgra_; }
    std::uint64_t width() const { return width_; }
    std::uint64_t height() const { return height_; }
    const std::vector<std::uint32_t>& frame() const { return frame_; }
    const std::vector<std::uint8_t>& tile_flags() const { return tile_flags_; }
    const FrameStats& stats() const { return stats_; }
    const texture::TextureMap& textures() const { return textures_; }
    const texture::GenerationMap& generations() const { return generations_; }
    std::size_t cached_layer_count() const { return cache_.size(); }
    std::size_t pooled_buffer_count() const { return pool_.size(); }
    // The cached layer of the primitive with this paint index, if any.
    const Layer* layer_for_paint_index(std::uint64_t paint_index) const;

private:
    void apply_textures_delta(const gui_core::TexturesDelta& delta);
    void free_textures(const gui_core::TexturesDelta& delta);
    void mark_tiles(bool resized);
    // Composites the dirty tiles; marks those that changed (every one when told so).
    void composite(bool all_changed);
    void collect_damage();

    using Cache = std::unordered_multimap<LayerKey, Layer, identity::KeyHash, identity::KeyEqual>;

    std::vector<std::uint8_t> tile_flags_;
    std::vector<std::uint32_t> frame_;
    std::uint64_t width_ = 0;
    std::uint64_t height_ = 0;
    texture::TextureMap textures_;
    texture::GenerationMap generations_;
    Cache cache_;
    BufferPool pool_;
    // Per tile, the serials of the layers over it in paint order (start offsets, then the
    // lists), for this frame and the previous one; the layers themselves for compositing.
    std::vector<std::uint32_t> tile_start_, last_tile_start_;
    std::vector<std::uint64_t> tile_serials_, last_tile_serials_;
    std::vector<const Layer*> tile_layers_;
    std::vector<std::uint8_t> tile_opaque_;  // per entry of tile_layers_
    // Per tile, the part of it composed again this frame (the whole tile unless only redrawn).
    std::vector<DamageRect> tile_boxes_;
    std::vector<DamageRect> damage_;
    // Kept from frame to frame so that each primitive's prepared mesh reuses the arrays of the
    // one in its place last time: most are cache hits, whose copy is only compared.
    std::vector<pipeline::LayerOutcome> outcomes_;
    // The frame's scratch, kept so that a steady frame allocates nothing: the outcomes drawn
    // anew, the layers in paint order and each tile's next free place in the lists.
    std::vector<std::size_t> fresh_;
    std::vector<const Layer*> painted_;
    std::vector<std::uint32_t> tile_fill_;
    // Cache entries of layers that went away, kept for the next new layers; reserved, as the
    // arrays below, so that however many go in one frame, keeping them allocates nothing.
    static constexpr std::size_t kSpareNodes = 64;
    std::vector<Cache::node_type> spare_nodes_ = [] {
        std::vector<Cache::node_type> v;
        v.reserve(kSpareNodes);
        return v;
    }();
    // The arrays (steps, hashes, tiles) of layers that went away without a successor, for the
    // next layers drawn whole; reserved so that keeping one allocates nothing.
    static constexpr std::size_t kSpareArrays = 64;
    std::vector<Layer> spare_arrays_ = [] {
        std::vector<Layer> v;
        v.reserve(kSpareArrays);
        return v;
    }();
    std::uint64_t serial_counter_ = 0;
    bool tracking_ = true;
    std::uint64_t generation_counter_ = 0;
    std::uint64_t tiles_x_ = 0;
    std::uint64_t tiles_y_ = 0;
    bool bgra_ = false;
    SimdLevel level_ = SimdLevel::Scalar;
    FrameStats stats_;
};

}  // namespace raster_core
