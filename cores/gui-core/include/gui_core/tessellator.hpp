// Turns shapes into anti-aliased triangle meshes (feathered edges, premultiplied colours).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gui_core/output.hpp"
#include "gui_core/shapes.hpp"
#include "gui_core/text.hpp"

namespace gui_core {

struct TessellationOptions {
    float feathering_px = 1.0f;  // width of the anti-aliasing fringe in physical pixels
    float curve_tolerance_px = 0.1f;
    bool round_text_to_pixels = true;
};

// The triangles of shapes tessellated in earlier passes, so that a pass tessellates again only
// the shapes that changed. Keyed by a shape's own parameters: a rectangle's rect, radii, colours
// and stroke, a circle's, a text's galley (kept alive by its entry, so its address names it),
// place and colours. The clip only culls and never changes a shape's triangles, so it is no part
// of the key. What else the triangles depend on (scale, options, atlas size) is given at each
// pass's start; when it differs the cache is emptied. Entries no shape of a pass used are dropped
// at its end, and the entries hold at most kMaxBytes. One thread at a time.
class TessellationCache {
public:
    static constexpr std::size_t kMaxBytes = std::size_t{16} << 20;

    void begin_pass(float pixels_per_point, const TessellationOptions& opts, TextureAtlasInfo atlas);
    void end_pass();
    std::size_t size() const { return entries_.size(); }
    // Shapes of the last pass served from the cache, and those tessellated.
    std::size_t hits() const { return hits_; }
    std::size_t misses() const { return misses_; }

private:
    friend class Tessellator;
    // A key carries its hash, worked out once when a shape is looked up: walking a bucket
    // then reads the hash kept in each node instead of hashing its key again.
    struct Key {
        std::uint32_t kind = 0;
        std::array<std::uint32_t, 11> words{};
        std::size_t hash = 0;
        friend bool operator==(const Key& a, const Key& b) { return a.hash == b.hash && a.same_shape(b); }
        // Word by word into one difference, without a call: every shape of a pass is compared
        // with the one in its place last pass.
        bool same_shape(const Key& o) const {
            std::uint32_t d = kind ^ o.kind;
            for (std::size_t i = 0; i < words.size(); ++i) d |= words[i] ^ o.words[i];
            return d == 0;
        }
    };
    static std::size_t hash_of(const Key& k) noexcept;
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept { return k.hash; }
    };
    struct Entry {
        std::vector<Vertex> vertices;
        std::vector<std::uint32_t> indices;  // from the entry's first vertex
        std::shared_ptr<const Galley> galley;
        // A path's points: its key holds only their hash, so a hit compares them too.
        std::vector<Pos2> points;
        std::uint64_t pass = 0;
    };

    using Entries = std::unordered_map<Key, Entry, KeyHash>;
    Entries entries_;
    // The entry each shape of the last pass took, in order: a steady frame draws the same shapes
    // in the same order, so the shape in the same place is tried first, without a lookup. Only
    // entries in entries_ are listed, and those of this pass up to cursor_; any entry dropped
    // in the middle of a pass clears the list.
    std::vector<Entries::value_type*> order_;
    std::size_t cursor_ = 0;
    // Entries dropped at a pass's end, kept with their storage for the next shapes that miss.
    std::vector<Entries::node_type> spare_entries_;
    // Meshes of the primitives a pass's output gave back, emptied but for their storage.
    std::vector<Mesh> spare_meshes_;
    std::size_t bytes_ = 0;
    // The last pass's meshes' vertex and index counts, in order.
    std::vector<std::pair<std::size_t, std::size_t>> mesh_sizes_;
    // A pass's primitives in the order they were built, before the empty ones leave the output.
    // A primitive built from the same entries in the same places as the last pass's in its
    // place is that mesh: it is handed out again, under its name, instead of being copied
    // together from the entries again.
    struct Built {
        Rect clip;
        TextureId texture{};
        std::size_t from = 0, end = 0;  // the places of its shapes
        std::uint64_t content = 0;      // 0: not to be handed out again (a callback, a shape not kept here)
        std::size_t output = 0;         // where it went in the output
    };
    std::vector<Built> built_, building_;
    // By build index, the last pass's primitives taken back from the output while this pass
    // may hand them out again (content 0 where there is none).
    std::vector<ClippedPrimitive> previous_;
    std::uint64_t pass_ = 0;
    std::size_t hits_ = 0, misses_ = 0;
    float ppp_ = 0.0f;
    TessellationOptions opts_;
    TextureAtlasInfo atlas_;
};

class Tessellator {
public:
    Tessellator(float pixels_per_point, TessellationOptions opts, TextureAtlasInfo font_atlas);
    // Another scale, options or atlas for the next shapes; the scratch keeps its storage.
    void configure(float pixels_per_point, TessellationOptions opts, TextureAtlasInfo font_atlas);
    // Takes the triangles of unchanged shapes from the cache and keeps those of new ones there;
    // the cache's pass must have begun with this tessellator's scale, options and atlas.
    void set_cache(TessellationCache* cache) { cache_ = cache; }
    // Appends the triangles of one shape to out.
    void tessellate_shape(const Shape& shape, Mesh& out);
    // Clipped shapes to clipped primitives: meshes of one texture and clip merged in paint order.
    std::vector<ClippedPrimitive> tessellate_shapes(const std::vector<ClippedShape>& shapes);
    // The same into out, whose primitives (the last pass's output) give their storage to this
    // pass's through the cache, so that a steady frame's tessellation allocates nothing.
    void tessellate_shapes(const std::vector<ClippedShape>& shapes, std::vector<ClippedPrimitive>& out);

    // Building blocks, in points.
    void fill_convex(const std::vector<Pos2>& pts, Color32 color, Mesh& out, float feather);
    void stroke_path(const std::vector<Pos2>& pts, bool closed, Stroke s, Mesh& out);
    void rect(const RectShape& r, Mesh& out);
    void circle(const CircleShape& c, Mesh& out);
    void text(const TextShape& t, Mesh& out);

    static std::vector<Pos2> rounded_rect_path(Rect r, CornerRadius cr, float tolerance);
    static void rounded_rect_path(Rect r, CornerRadius cr, float tolerance, std::vector<Pos2>& out);

private:
    // The shape's triangles from the cache when it holds them; else tessellated by draw and kept.
    template <class Draw>
    void cached(const TessellationCache::Key& key, const std::shared_ptr<const Galley>& galley, Mesh& out, Draw&& draw,
                const std::vector<Pos2>* points = nullptr);
    // A shape the cache does not hold goes into out: a primitive that repeated the last pass's
    // keeps only the triangles of the places before this one.
    void uncached_shape(Mesh& out);
    // The primitive being built no longer repeats the last pass's from place `end` on: its mesh
    // keeps the triangles of the places before.
    void stop_repeating(Mesh& out, std::size_t end);

    float ppp_ = 1.0f;
    float feather_ = 1.0f;  // points
    TessellationOptions opts_;
    TextureAtlasInfo atlas_;
    // Scratch of the building blocks, kept from shape to shape so a frame's shapes do not
    // allocate each their own copies: the path cleaned of repeated points, its edges' and
    // vertices' normals.
    std::vector<Pos2> path_;
    std::vector<Vec2> edges_, normals_;
    // The outline of the shape in hand (a rounded rectangle's, a circle's, a segment's).
    std::vector<Pos2> outline_;
    TessellationCache* cache_ = nullptr;
    // The primitive being built in a pass through the cache: whether one is, the place of its
    // first shape, and whether a shape the cache does not hold (a mesh shape) went into it.
    bool open_ = false, uncached_ = false;
    std::size_t open_from_ = 0;
    // It repeats the last pass's primitive in its place, whose places run from open_from_ to
    // repeat_end_: its mesh is that one, and the shapes only check it.
    bool repeating_ = false;
    std::size_t repeat_end_ = 0;
};

}  // namespace gui_core
