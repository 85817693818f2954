// Shapes to triangles: convex fills and strokes get a feathered anti-aliasing fringe.
#include "gui_core/tessellator.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

namespace gui_core {

namespace {
// Turns clipped shapes into triangle meshes in painting order, one mesh for each run of shapes
// sharing clip and texture. tessellate_shapes picks the mesh and tessellate_shape fills it,
// drawing through the fill, stroke and text methods or copying triangles from an optional cache
// keyed by the shape's bits. While shapes repeat the last pass in order, the old mesh is kept and
// merely compared; the first difference cuts it back and building resumes there. With a cache, its
// begin_pass must precede the tessellation and its end_pass follow, since lookups rely on the pass
// number and cursor.
std::uint32_t add_vertex(Mesh& m, Pos2 p, Color32 c) {
    m.vertices.push_back({p, {0, 0}, c});
    return static_cast<std::uint32_t>(m.vertices.size() - 1);
}
void tri(Mesh& m, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    m.indices.push_back(a);
    m.indices.push_back(b);
    m.indices.push_back(c);
}
// Shoelace sum, in double so that large coordinates do not drown a small area. The points (0,0),
// (1,0), (1,1) give +0.5, so with y growing downwards a positive area means clockwise on screen.
float signed_area(const std::vector<Pos2>& p) {
    double a = 0;
    for (std::size_t i = 0, n = p.size(); i < n; ++i) {
        const Pos2& u = p[i];
        const Pos2& v = p[(i + 1) % n];
        a += static_cast<double>(u.x) * v.y - static_cast<double>(v.x) * u.y;
    }
    return static_cast<float>(a * 0.5);
}
// Per-vertex offset directions such that offsetting every vertex by d along them moves every edge by d.
// Written into out; edge is scratch (both keep their capacity from shape to shape).
void vertex_normals(const std::vector<Pos2>& p, bool closed, std::vector<Vec2>& edge, std::vector<Vec2>& out) {
    // An open path needs at least two points, as the code below reads edge n - 2; the callers
    // return earlier on shorter ones.
    const std::size_t n = p.size();
    edge.assign(n, Vec2{});
    const std::size_t ne = closed ? n : n - 1;
    // The side a turned edge points to depends on the winding, which is why the callers bring
    // closed paths to a positive area first.
    for (std::size_t i = 0; i < ne; ++i) edge[i] = (p[(i + 1) % n] - p[i]).normalized().rot90();
    out.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        Vec2 a, b;
        if (closed) {
            a = edge[(i + n - 1) % n];
            b = edge[i];
        } else {
            // An end of an open path has a single edge, which then counts as both neighbours, so
            // the end is cut square to it.
            a = i == 0 ? edge[0] : edge[i - 1];
            b = i + 1 == n ? edge[n - 2] : edge[i];
        }
        Vec2 m = (a + b) * 0.5f;
        float l2 = dot(m, m);
        // Two edges that double back on each other cancel out; one edge's own normal is used
        // instead of dividing by almost nothing.
        if (l2 < 1e-6f) {
            out[i] = a;
            continue;
        }
        // Limit the miter so sharp corners do not spike.
        l2 = std::max(l2, 0.25f);
        // The mean of two unit normals is shorter than 1, and dividing by its squared length makes
        // up for it: at a right angle that is 0.5, so 0.707 becomes 1.414, the diagonal of a unit
        // corner. The floor of 0.25 keeps the offset to at most 2.
        out[i] = m * (1.0f / l2);
    }
}
// Drops points within 1e-4 of the one kept before them, in place.
void dedup(std::vector<Pos2>& p, bool closed) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < p.size(); ++i)
        if (kept == 0 || distance(p[kept - 1], p[i]) > 1e-4f) p[kept++] = p[i];
    p.resize(kept);
    // The end of a closed path meets its start, so a last point on top of the first would make an
    // edge without length.
    if (closed && p.size() > 1 && distance(p.front(), p.back()) <= 1e-4f) p.pop_back();
}
// A rounded rectangle whose fill fades out across `blur` around its edge. The solid core is the
// rectangle shrunk by half the blur (corner radii shrunk alike, down to a point at most) and the
// fade ends on it grown by half the blur; both outlines have the same corner steps, so the fringe
// between them never folds over, however small the rectangle is beside the blur.
void blurred_rect(Rect r, CornerRadius cr, float blur, Color32 color, Mesh& out) {
    if (color == kTransparent) return;
    const float half = blur * 0.5f;
    const float w = width(r), h = height(r);
    // Each side moves in by no more than half the size: with a width of 4 and a blur of 10 it
    // moves 2 rather than 5, and the core shrinks to a line instead of turning inside out.
    const float in_x = std::min(half, w * 0.5f), in_y = std::min(half, h * 0.5f);
    const Rect inner{{r.min.x + in_x, r.min.y + in_y}, {r.max.x - in_x, r.max.y - in_y}};
    const Rect outer = expand(r, half);
    const float maxr = std::max(0.0f, std::min(w, h) * 0.5f);
    const float radii[4] = {std::min<float>(cr.nw, maxr), std::min<float>(cr.ne, maxr), std::min<float>(cr.se, maxr),
                            std::min<float>(cr.sw, maxr)};
    constexpr int kSteps = 8;
    const float pi = static_cast<float>(std::numbers::pi);
    // Corners go top left, top right, bottom right, bottom left. As y grows downwards, 1.5 pi
    // points up and the outline runs clockwise.
    const float start[4] = {pi, 1.5f * pi, 0.0f, 0.5f * pi};
    using Outline = std::array<Pos2, 4 * (kSteps + 1)>;
    auto outline = [&](const Rect& box, float delta) {
        const float limit = std::max(0.0f, std::min(width(box), height(box)) * 0.5f);
        Outline pts;
        std::size_t k = 0;
        for (int c = 0; c < 4; ++c) {
            // With a blur of 10 a corner radius of 3 becomes 0 on the core and 8 on the outer
            // outline. A radius of 0 still yields nine equal points, so both outlines have 36 and
            // point i of one faces point i of the other.
            const float rad = std::clamp(radii[c] + delta, 0.0f, limit);
            const Pos2 centre = c == 0   ? Pos2{box.min.x + rad, box.min.y + rad}
                                : c == 1 ? Pos2{box.max.x - rad, box.min.y + rad}
                                : c == 2 ? Pos2{box.max.x - rad, box.max.y - rad}
                                         : Pos2{box.min.x + rad, box.max.y - rad};
            for (int i = 0; i <= kSteps; ++i) {
                const float a = start[c] + 0.5f * pi * static_cast<float>(i) / kSteps;
                pts[k++] = {centre.x + rad * std::cos(a), centre.y + rad * std::sin(a)};
            }
        }
        return pts;
    };
    const Outline in = outline(inner, -half), outside = outline(outer, half);
    const auto n = static_cast<std::uint32_t>(in.size());
    const auto base = static_cast<std::uint32_t>(out.vertices.size());
    for (std::uint32_t i = 0; i < n; ++i) {
        add_vertex(out, in[i], color);              // 2i
        add_vertex(out, outside[i], kTransparent);  // 2i + 1
    }
    // The solid core is a fan over the even vertices, which works because the outline is convex.
    for (std::uint32_t i = 1; i + 1 < n; ++i) tri(out, base, base + 2 * i, base + 2 * (i + 1));
    // The fading ring joins each inner and outer pair to the next one; the remainder leads from
    // pair 35 back to pair 0.
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t j = (i + 1) % n;
        tri(out, base + 2 * i, base + 2 * i + 1, base + 2 * j + 1);
        tri(out, base + 2 * i, base + 2 * j + 1, base + 2 * j);
    }
}
}  // namespace

// Mixes kind and words into 64 bits and then folds the high half down, so that keys differing in
// few bits still spread. cached keeps the result in the key and calls this just when a shape is
// not in its usual place.
std::size_t TessellationCache::hash_of(const Key& k) noexcept {
    std::uint64_t h = 0x9e3779b97f4a7c15ull ^ k.kind;
    for (const std::uint32_t w : k.words) h = (h ^ w) * 0x100000001b3ull + (h >> 29);
    h ^= h >> 32;
    h *= 0xd6e8feb86659fd93ull;
    h ^= h >> 32;
    return static_cast<std::size_t>(h);
}

void TessellationCache::begin_pass(float ppp, const TessellationOptions& opts, TextureAtlasInfo atlas) {
    // Entries hold finished triangles, which depend on these settings. Floats are compared by
    // their bits, so a value that is not a number equals itself and does not empty the cache on
    // each pass.
    const bool same =
        std::bit_cast<std::uint32_t>(ppp) == std::bit_cast<std::uint32_t>(ppp_) &&
        std::bit_cast<std::uint32_t>(opts.feathering_px) == std::bit_cast<std::uint32_t>(opts_.feathering_px) &&
        std::bit_cast<std::uint32_t>(opts.curve_tolerance_px) ==
            std::bit_cast<std::uint32_t>(opts_.curve_tolerance_px) &&
        opts.round_text_to_pixels == opts_.round_text_to_pixels && atlas.width == atlas_.width &&
        atlas.height == atlas_.height;
    if (!same) {
        // order_ points into entries_, so the two have to be emptied together.
        entries_.clear();
        spare_entries_.clear();
        order_.clear();
        bytes_ = 0;
        ppp_ = ppp;
        opts_ = opts;
        atlas_ = atlas;
    }
    // Entries used from here on are stamped with the new number, by which end_pass tells them from
    // stale ones.
    ++pass_;
    hits_ = misses_ = 0;
    cursor_ = 0;
}

namespace {
// Counts sizes, not capacities. The same sum is added when an entry is stored and subtracted when
// it is dropped, so bytes_ does not drift.
std::size_t entry_bytes(std::size_t vertices, std::size_t indices, std::size_t points) {
    return vertices * sizeof(Vertex) + indices * sizeof(std::uint32_t) + points * sizeof(Pos2) + 96;
}
}  // namespace

// Drops the entries this pass did not use. The order list is cut to the places visited first, so
// that it holds no pointer to an entry about to go.
void TessellationCache::end_pass() {
    // Past the cursor the list names entries this pass did not use, which may go now.
    order_.resize(std::min(order_.size(), cursor_));
    // Room for every entry dropped below: the list grows only with the cache, not with how
    // many of its entries one pass happens to drop.
    if (spare_entries_.capacity() < entries_.size() + 64) spare_entries_.reserve(2 * (entries_.size() + 64));
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.pass == pass_) {
            ++it;
            continue;
        }
        bytes_ -= entry_bytes(it->second.vertices.size(), it->second.indices.size(), it->second.points.size());
        // Extracting invalidates the iterator of the extracted element, so the next one is fetched
        // before.
        const auto next = std::next(it);
        auto node = entries_.extract(it);
        // A spare is kept for the storage of its arrays; holding on to the galley would keep
        // unused text alive.
        node.mapped().galley.reset();
        // Kept up to one pass's worth of entries: what a steady frame replaces.
        if (spare_entries_.size() < entries_.size() + 64) spare_entries_.push_back(std::move(node));
        it = next;
    }
}

namespace {
// Bits rather than values: 0.0 and -0.0 become different words, which costs a second entry but
// does not mix up shapes.
std::uint32_t word(float f) { return std::bit_cast<std::uint32_t>(f); }
std::uint32_t word(Color32 c) { return std::bit_cast<std::uint32_t>(c); }

// Bit for bit, so that a point that is not a number matches itself.
bool same_points(const std::vector<Pos2>& a, const std::vector<Pos2>& b) {
    // The sizes are compared first so that memcmp stays within both arrays, and empty lists are
    // settled before it, as their data pointer may be null.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Pos2)) == 0);
}

// The points' bits, folded into two words for a path's key.
std::pair<std::uint32_t, std::uint32_t> points_hash(const std::vector<Pos2>& points) {
    // Different paths can fold to the same value, so it just narrows the search; cached compares
    // the points themselves before reusing an entry.
    std::uint64_t h = 0xcbf29ce484222325ull ^ points.size();
    for (const Pos2& p : points) {
        h = (h ^ word(p.x)) * 0x100000001b3ull;
        h = (h ^ word(p.y)) * 0x100000001b3ull;
    }
    return {static_cast<std::uint32_t>(h), static_cast<std::uint32_t>(h >> 32)};
}
}  // namespace

template <class Draw>
void Tessellator::cached(const TessellationCache::Key& shape_key, const std::shared_ptr<const Galley>& galley,
                         Mesh& out, Draw&& draw, const std::vector<Pos2>* points) {
    // Three ways, cheapest first. The shape equals the last pass's at this place and its triangles
    // are already in the mesh; or an entry is found by place or by hash and copied in; or draw
    // runs and what it appended is saved as an entry.
    TessellationCache& cache = *cache_;
    // Hit or miss, a shape takes one place in drawing order, so place k of this pass is compared
    // with place k of the last.
    const std::size_t place = cache.cursor_++;
    if (cache.order_.size() <= place) cache.order_.resize(place + 1, nullptr);
    TessellationCache::Entries::value_type* const listed = cache.order_[place];
    // Places from repeat_end_ on belonged to later meshes of the last pass, so their triangles are
    // not in this one even if the shapes match.
    if (repeating_) {
        // The shape the last pass had in this place: its triangles are in the mesh already.
        if (place < repeat_end_ && listed && listed->first.same_shape(shape_key) &&
            (!points || same_points(listed->second.points, *points))) {
            // The stamp keeps end_pass from dropping the entry, although nothing was copied from
            // it.
            listed->second.pass = cache.pass_;
            ++cache.hits_;
            return;
        }
        // First difference: the mesh is cut back to the places before this one, and the shape goes
        // on as in any other mesh.
        stop_repeating(out, place);
    }
    TessellationCache::Entries::value_type* found = nullptr;
    TessellationCache::Key key = shape_key;
    // The entry listed here already carries its hash, so an unchanged shape is not hashed again.
    if (listed && listed->first.same_shape(key)) {
        found = listed;
        key.hash = found->first.hash;
    } else {
        key.hash = TessellationCache::hash_of(key);
        // Finds a shape whose place has shifted, for example because another one was inserted
        // before it.
        if (const auto it = cache.entries_.find(key); it != cache.entries_.end()) found = &*it;
    }
    // Cleared in advance, so that leaving without storing an entry does not leave the old pointer
    // behind.
    cache.order_[place] = nullptr;
    if (found) {
        TessellationCache::Entry& e = found->second;
        if (points && !same_points(e.points, *points)) {
            // Another path of the same hash: it takes the entry's place.
            cache.bytes_ -= entry_bytes(e.vertices.size(), e.indices.size(), e.points.size());
            auto node = cache.entries_.extract(key);
            node.mapped().galley.reset();
            cache.spare_entries_.push_back(std::move(node));
            // Other places may name the entry just taken out, so the whole list goes. The cursor
            // steps back because the repeated call takes this place again; it then finds no entry
            // and draws the path.
            cache.order_.clear();
            --cache.cursor_;
            return cached(key, galley, out, std::forward<Draw>(draw), points);
        }
        cache.order_[place] = found;
        e.pass = cache.pass_;
        ++cache.hits_;
        // Entry indices count from the entry's first vertex. With 100 vertices already in the
        // mesh, index 3 becomes 103.
        const auto base = static_cast<std::uint32_t>(out.vertices.size());
        out.vertices.insert(out.vertices.end(), e.vertices.begin(), e.vertices.end());
        const std::size_t at = out.indices.size();
        out.indices.resize(at + e.indices.size());
        for (std::size_t k = 0; k < e.indices.size(); ++k) out.indices[at + k] = base + e.indices[k];
        return;
    }
    ++cache.misses_;
    // draw must do nothing to the mesh but append: whatever lies past these two sizes afterwards
    // is taken as the shape's triangles.
    const std::size_t v0 = out.vertices.size(), i0 = out.indices.size();
    draw();
    const std::size_t bytes =
        entry_bytes(out.vertices.size() - v0, out.indices.size() - i0, points ? points->size() : 0);
    // Over the limit the shape is drawn but not stored. Its place stays null, so the next pass
    // does not mistake it for a repeat.
    if (cache.bytes_ + bytes > TessellationCache::kMaxBytes) return;
    // Into an entry dropped earlier when there is one: its arrays keep their storage. The one
    // with the least room that holds these triangles, else the one with the most.
    TessellationCache::Entries::node_type node;
    auto& spare = cache.spare_entries_;
    if (!spare.empty()) {
        const std::size_t nv = out.vertices.size() - v0, ni = out.indices.size() - i0;
        const std::size_t np = points ? points->size() : 0;
        const auto room = [](const TessellationCache::Entry& e) {
            return e.vertices.capacity() * sizeof(Vertex) + e.indices.capacity() * sizeof(std::uint32_t) +
                   e.points.capacity() * sizeof(Pos2);
        };
        std::size_t best = spare.size() - 1;
        bool fits = false;
        // Once something fits, just a smaller fitting entry replaces it; until then a roomier one
        // does. With rooms of 300, 600 and 2000 where the last two fit, 600 is taken, which leaves
        // the large one for a large shape.
        for (std::size_t k = spare.size(); k-- > 0;) {
            const TessellationCache::Entry& e = spare[k].mapped();
            const bool f = e.vertices.capacity() >= nv && e.indices.capacity() >= ni && e.points.capacity() >= np;
            const TessellationCache::Entry& b = spare[best].mapped();
            if (f ? (!fits || room(e) < room(b)) : (!fits && room(e) > room(b))) {
                best = k;
                fits = f;
            }
        }
        node = std::move(spare[best]);
        spare.erase(spare.begin() + static_cast<std::ptrdiff_t>(best));
    } else {
        // A node handle cannot be built directly, so an element is put into a temporary map and
        // extracted from it.
        TessellationCache::Entries one;
        one.emplace(key, TessellationCache::Entry{});
        node = one.extract(one.begin());
    }
    // A key may be changed here because the node is outside the map; inside, it would end up in
    // the wrong bucket.
    node.key() = key;
    TessellationCache::Entry& e = node.mapped();
    e.vertices.assign(out.vertices.begin() + static_cast<std::ptrdiff_t>(v0), out.vertices.end());
    e.indices.resize(out.indices.size() - i0);
    const auto base = static_cast<std::uint32_t>(v0);
    // The reverse of the shift made on a hit, so the entry fits behind any number of vertices.
    for (std::size_t k = 0; k < e.indices.size(); ++k) e.indices[k] = out.indices[i0 + k] - base;
    // The key of a text is the galley's address. Holding the galley keeps that address from being
    // given to another one while the entry exists.
    e.galley = galley;
    if (points) e.points.assign(points->begin(), points->end());
    else e.points.clear();
    e.pass = cache.pass_;
    cache.bytes_ += bytes;
    // A node-based map leaves its elements where they are when it grows, so order_ can keep plain
    // pointers to them.
    TessellationCache::Entries::value_type* const kept = &*cache.entries_.insert(std::move(node)).position;
    if (place < cache.order_.size()) cache.order_[place] = kept;
}

void Tessellator::stop_repeating(Mesh& out, std::size_t end) {
    TessellationCache& cache = *cache_;
    repeating_ = false;
    // The mesh begins with the triangles of the places before, each as its entry holds them.
    std::size_t vertices = 0, indices = 0;
    // The lengths come from the entries: after matching places of 4 and 8 vertices, a mesh of 60
    // is cut to 12. Each place in this range has just been matched, so its pointer is not null.
    for (std::size_t q = open_from_; q < end; ++q) {
        const TessellationCache::Entry& e = cache.order_[q]->second;
        vertices += e.vertices.size();
        indices += e.indices.size();
    }
    out.vertices.resize(vertices);
    out.indices.resize(indices);
}

// To be called before drawing a shape that takes no place. A mesh being repeated still holds the
// rest of its old triangles, and appending behind them would be wrong, so it is cut first. The
// flag then makes close record the mesh as one that cannot be repeated.
void Tessellator::uncached_shape(Mesh& out) {
    if (!cache_) return;
    if (repeating_) stop_repeating(out, cache_->cursor_);
    uncached_ = true;
}

Tessellator::Tessellator(float ppp, TessellationOptions opts, TextureAtlasInfo atlas) { configure(ppp, opts, atlas); }

void Tessellator::configure(float ppp, TessellationOptions opts, TextureAtlasInfo atlas) {
    // Zero, negative and not-a-number scales all fail the comparison and become 1, so the
    // divisions by ppp_ hold. A fringe of 1 pixel at 2 pixels per point is 0.5 points.
    ppp_ = ppp > 0 ? ppp : 1.0f;
    feather_ = opts.feathering_px / ppp_;
    opts_ = opts;
    atlas_ = atlas;
}

std::vector<Pos2> Tessellator::rounded_rect_path(Rect r, CornerRadius cr, float tol) {
    std::vector<Pos2> pts;
    rounded_rect_path(r, cr, tol, pts);
    return pts;
}

void Tessellator::rounded_rect_path(Rect r, CornerRadius cr, float tol, std::vector<Pos2>& pts) {
    // Radii are cut to half the shorter side so that neighbouring corners do not overlap: in a 20
    // by 8 rectangle a radius of 12 becomes 4.
    const float maxr = std::max(0.0f, std::min(width(r), height(r)) * 0.5f);
    auto clampr = [&](std::uint8_t v) { return std::min(static_cast<float>(v), maxr); };
    const float rnw = clampr(cr.nw), rne = clampr(cr.ne), rse = clampr(cr.se), rsw = clampr(cr.sw);
    pts.clear();
    auto arc = [&](Pos2 c, float rad, float a0) {
        if (rad <= 0.0f) {
            pts.push_back(c);
            return;
        }
        int n = 1;
        // A chord spanning twice acos(1 - tol / rad) strays from the arc by tol. For a radius of
        // 10 and a tolerance of 0.1 that is 0.283 radians, and a quarter turn needs 5.55 of them,
        // so 6 segments. Below the tolerance one will do.
        if (rad > tol)
            n = std::clamp(static_cast<int>(std::ceil((std::numbers::pi / 2) / (2 * std::acos(1 - tol / rad)))), 1, 64);
        for (int i = 0; i <= n; ++i) {
            float a = a0 + static_cast<float>(std::numbers::pi / 2) * i / n;
            pts.push_back({c.x + rad * std::cos(a), c.y + rad * std::sin(a)});
        }
    };
    const float pi = static_cast<float>(std::numbers::pi);
    // The arcs follow each other clockwise, and the straight sides arise from joining the end of
    // one arc to the start of the next.
    arc({r.min.x + rnw, r.min.y + rnw}, rnw, pi);
    arc({r.max.x - rne, r.min.y + rne}, rne, 1.5f * pi);
    arc({r.max.x - rse, r.max.y - rse}, rse, 0.0f);
    arc({r.min.x + rsw, r.max.y - rsw}, rsw, 0.5f * pi);
    // Where a side has no length, as between the arcs of a fully rounded rectangle, two arcs meet
    // in the same point.
    dedup(pts, true);
}

void Tessellator::fill_convex(const std::vector<Pos2>& in, Color32 color, Mesh& out, float feather) {
    if (color == kTransparent) return;
    std::vector<Pos2>& p = path_;
    // Works on a copy, because cleaning and reversing would otherwise change the outline that a
    // stroke is often drawn from next. The argument must not be path_ itself.
    p.assign(in.begin(), in.end());
    dedup(p, true);
    const std::size_t n = p.size();
    if (n < 3) return;
    // A positive area makes the normals point outwards; the other way round the fringe would grow
    // into the shape.
    if (signed_area(p) < 0) std::reverse(p.begin(), p.end());
    if (feather <= 0.0f) {
        const auto base = static_cast<std::uint32_t>(out.vertices.size());
        for (auto q : p) add_vertex(out, q, color);
        // A fan from the first point covers the outline if it is convex: four points give (0, 1,
        // 2) and (0, 2, 3).
        for (std::uint32_t i = 1; i + 1 < n; ++i) tri(out, base, base + i, base + i + 1);
        return;
    }
    vertex_normals(p, true, edges_, normals_);
    const std::vector<Vec2>& normals = normals_;
    const auto base = static_cast<std::uint32_t>(out.vertices.size());
    // Full colour ends half a fringe inside the outline and reaches zero half a fringe outside, so
    // the shape keeps its apparent size.
    for (std::size_t i = 0; i < n; ++i) {
        add_vertex(out, p[i] - normals[i] * (feather * 0.5f), color);         // inner: 2i
        add_vertex(out, p[i] + normals[i] * (feather * 0.5f), kTransparent);  // outer: 2i+1
    }
    for (std::uint32_t i = 1; i + 1 < n; ++i) tri(out, base, base + 2 * i, base + 2 * (i + 1));
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t j = (i + 1) % n;
        const std::uint32_t i0 = base + 2 * i, i1 = base + 2 * i + 1, j0 = base + 2 * j, j1 = base + 2 * j + 1;
        tri(out, i0, i1, j1);
        tri(out, i0, j1, j0);
    }
}

void Tessellator::stroke_path(const std::vector<Pos2>& in, bool closed, Stroke s, Mesh& out) {
    if (s.is_empty()) return;
    std::vector<Pos2>& p = path_;
    p.assign(in.begin(), in.end());
    dedup(p, closed);
    const std::size_t n = p.size();
    if (n < 2) return;
    if (closed && n >= 3 && signed_area(p) < 0) std::reverse(p.begin(), p.end());
    vertex_normals(p, closed, edges_, normals_);
    const std::vector<Vec2>& normals = normals_;
    const float f = feather_;
    const auto base = static_cast<std::uint32_t>(out.vertices.size());
    // The closing segment from the last point to the first exists just for closed paths; for open
    // ones the wrap-around in j is not reached.
    const std::size_t segs = closed ? n : n - 1;
    // An open path reaches half the fringe beyond its end points.
    auto point = [&](std::size_t i) {
        if (closed || (i != 0 && i + 1 != n)) return p[i];
        const Vec2 t = (i == 0 ? p[1] - p[0] : p[n - 1] - p[n - 2]).normalized();
        return p[i] + t * (i == 0 ? -f * 0.5f : f * 0.5f);
    };
    if (s.width <= f) {
        // Thinner than a pixel: a fringe on each side of the centre line, fainter in proportion.
        const Color32 c = gamma_multiply(s.color, s.width / f);
        for (std::size_t i = 0; i < n; ++i) {
            const Vec2 nn = normals[i];
            const Pos2 q = point(i);
            add_vertex(out, q + nn * f, kTransparent);
            add_vertex(out, q, c);
            add_vertex(out, q - nn * f, kTransparent);
        }
        // Three vertices per point make two bands, fading out to either side of the centre line.
        for (std::uint32_t i = 0; i < segs; ++i) {
            const std::uint32_t j = (i + 1) % n;
            for (std::uint32_t k = 0; k < 2; ++k) {
                tri(out, base + 3 * i + k, base + 3 * i + k + 1, base + 3 * j + k + 1);
                tri(out, base + 3 * i + k, base + 3 * j + k + 1, base + 3 * j + k);
            }
        }
        return;
    }
    // A width of 3 with a fringe of 1 is solid up to 1 from the centre line and gone at 2. Being
    // wider than the fringe keeps the two solid edges from crossing.
    const float h = s.width * 0.5f;
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2 nn = normals[i];
        const Pos2 q = point(i);
        add_vertex(out, q + nn * (h + f * 0.5f), kTransparent);
        add_vertex(out, q + nn * (h - f * 0.5f), s.color);
        add_vertex(out, q - nn * (h - f * 0.5f), s.color);
        add_vertex(out, q - nn * (h + f * 0.5f), kTransparent);
    }
    for (std::uint32_t i = 0; i < segs; ++i) {
        const std::uint32_t j = (i + 1) % n;
        // Four vertices per point make three bands: a fringe, the solid body and the other fringe.
        for (std::uint32_t k = 0; k < 3; ++k) {
            tri(out, base + 4 * i + k, base + 4 * i + k + 1, base + 4 * j + k + 1);
            tri(out, base + 4 * i + k, base + 4 * j + k + 1, base + 4 * j + k);
        }
    }
}

void Tessellator::rect(const RectShape& r, Mesh& out) {
    const float tol = opts_.curve_tolerance_px / ppp_;
    Rect rr = r.rect;
    // Inverted rectangles and coordinates that are not finite draw nothing, stroke included.
    if (!is_finite(rr) || width(rr) < 0 || height(rr) < 0) return;
    if (r.blur_width > 0.0f) {
        // A blur narrower than the usual fringe is widened to it, so the edge is no harsher than
        // that of other shapes.
        blurred_rect(rr, r.corner_radius, std::max(feather_, r.blur_width), r.fill, out);
    } else {
        rounded_rect_path(rr, r.corner_radius, tol, outline_);
        fill_convex(outline_, r.fill, out, feather_);
    }
    if (r.stroke.width > 0.0f) {
        const float h = r.stroke.width * 0.5f;
        Rect sr = rr;
        CornerRadius cr = r.corner_radius;
        // stroke_path draws around a centre line, so the line moves by half the width: an inside
        // stroke of 2 runs 1 within the edge and covers the outermost 2.
        if (r.stroke_kind == StrokeKind::Inside) {
            sr = shrink(rr, h);
            cr = cr.plus(-h);
        } else if (r.stroke_kind == StrokeKind::Outside) {
            sr = expand(rr, h);
            // Rounded corners grow with the line to stay concentric, while square ones stay
            // square.
            if (!cr.is_zero()) cr = cr.plus(h);
        }
        // The centre line has collapsed, so the stroke covers everything and is drawn as a fill.
        // An inside stroke of 6 on a 10 by 4 rectangle leaves a height of -2; growing back by 3
        // gives the 10 by 4 again.
        if (width(sr) <= 0 || height(sr) <= 0) {
            rounded_rect_path(expand(sr, h), cr, tol, outline_);
            fill_convex(outline_, r.stroke.color, out, feather_);
            return;
        }
        rounded_rect_path(sr, cr, tol, outline_);
        stroke_path(outline_, true, r.stroke, out);
    }
}

void Tessellator::circle(const CircleShape& c, Mesh& out) {
    std::vector<Pos2>& pts = outline_;
    pts.clear();
    // Without a positive radius the outline stays empty, and the fill and stroke below return on
    // too few points.
    if (const float rad = c.radius; rad > 0) {
        const float tol = opts_.curve_tolerance_px / ppp_;
        int n = 8;
        // The same chord rule as for rounded corners, over a full turn: radius 10 and tolerance
        // 0.1 give 22.2, so 23 points. Small circles keep at least 8.
        if (rad > tol) n = std::clamp(static_cast<int>(std::ceil(std::numbers::pi / std::acos(1 - tol / rad))), 8, 256);
        for (int i = 0; i < n; ++i) {
            float a = static_cast<float>(2 * std::numbers::pi) * i / n;
            pts.push_back({c.center.x + rad * std::cos(a), c.center.y + rad * std::sin(a)});
        }
    }
    fill_convex(pts, c.fill, out, feather_);
    if (c.stroke.width > 0.0f) stroke_path(pts, true, c.stroke, out);
}

void Tessellator::text(const TextShape& t, Mesh& out) {
    if (!t.galley) return;
    // An atlas size of 0 counts as 1, which keeps the divisions for the texture coordinates valid.
    const float aw = static_cast<float>(std::max<std::size_t>(1, atlas_.width));
    const float ah = static_cast<float>(std::max<std::size_t>(1, atlas_.height));
    for (const Row& row : t.galley->rows) {
        for (const Glyph& g : row.glyphs) {
            if (g.uv[2] <= g.uv[0] || g.uv[3] <= g.uv[1]) continue;
            // An override wins over everything, the fallback replaces just the placeholder colour,
            // and opacity applies to whichever was chosen.
            Color32 c = g.color == kPlaceholderColor ? t.fallback_color : g.color;
            if (t.override_text_color) c = *t.override_text_color;
            c = gamma_multiply(c, t.opacity_factor);
            if (c == kTransparent) continue;
            Pos2 p0{t.pos.x + g.pos.x + g.quad.min.x, t.pos.y + g.pos.y + g.quad.min.y};
            // Snaps to whole physical pixels: at 2 pixels per point 10.3 becomes 20.6, then 21,
            // then 10.5. Without it the glyph's texels would straddle pixels and blur.
            if (opts_.round_text_to_pixels) p0 = {std::round(p0.x * ppp_) / ppp_, std::round(p0.y * ppp_) / ppp_};
            // The atlas rectangle is in texels, so dividing by the scale draws one texel per
            // physical pixel.
            const float w = (g.uv[2] - g.uv[0]) / ppp_, h = (g.uv[3] - g.uv[1]) / ppp_;
            const Pos2 p1{p0.x + w, p0.y + h};
            const Pos2 uv0{g.uv[0] / aw, g.uv[1] / ah}, uv1{g.uv[2] / aw, g.uv[3] / ah};
            const auto b = static_cast<std::uint32_t>(out.vertices.size());
            out.vertices.push_back({p0, uv0, c});
            out.vertices.push_back({{p1.x, p0.y}, {uv1.x, uv0.y}, c});
            out.vertices.push_back({p1, uv1, c});
            out.vertices.push_back({{p0.x, p1.y}, {uv0.x, uv1.y}, c});
            tri(out, b, b + 1, b + 2);
            tri(out, b, b + 2, b + 3);
        }
    }
}

// Keys hold the bits of what the drawing depends on, after a kind number that keeps, say, a circle
// from matching a line with equal words. A field added to a shape that changes its triangles must
// enter its key, or an entry would be reused for a different picture.
void Tessellator::tessellate_shape(const Shape& shape, Mesh& out) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, RectShape>) {
                if (!cache_) return rect(v, out);
                const TessellationCache::Key key{
                    1,
                    {word(v.rect.min.x), word(v.rect.min.y), word(v.rect.max.x), word(v.rect.max.y),
                     std::bit_cast<std::uint32_t>(v.corner_radius), word(v.fill), word(v.stroke.width),
                     word(v.stroke.color), static_cast<std::uint32_t>(v.stroke_kind), word(v.blur_width), 0}};
                cached(key, nullptr, out, [&] { rect(v, out); });
            } else if constexpr (std::is_same_v<T, CircleShape>) {
                if (!cache_) return circle(v, out);
                const TessellationCache::Key key{2,
                                                 {word(v.center.x), word(v.center.y), word(v.radius), word(v.fill),
                                                  word(v.stroke.width), word(v.stroke.color), 0, 0, 0, 0, 0}};
                cached(key, nullptr, out, [&] { circle(v, out); });
            } else if constexpr (std::is_same_v<T, LineSegmentShape>) {
                const auto draw = [&] {
                    outline_.assign({v.a, v.b});
                    stroke_path(outline_, false, v.stroke, out);
                };
                if (!cache_) return draw();
                const TessellationCache::Key key{4,
                                                 {word(v.a.x), word(v.a.y), word(v.b.x), word(v.b.y),
                                                  word(v.stroke.width), word(v.stroke.color), 0, 0, 0, 0, 0}};
                cached(key, nullptr, out, draw);
            } else if constexpr (std::is_same_v<T, PathShape>) {
                const auto draw = [&] {
                    // Just closed paths are filled, and the stroke comes second so that it lies
                    // over the fill.
                    if (v.closed) fill_convex(v.points, v.fill, out, feather_);
                    stroke_path(v.points, v.closed, v.stroke, out);
                };
                if (!cache_) return draw();
                // A path can have any number of points and a key cannot, so the key takes their
                // hash and count, and the points go along for an exact comparison.
                const auto [lo, hi] = points_hash(v.points);
                const TessellationCache::Key key{
                    5,
                    {lo, hi, static_cast<std::uint32_t>(v.points.size()), v.closed ? 1u : 0u, word(v.fill),
                     word(v.stroke.width), word(v.stroke.color), 0, 0, 0, 0}};
                cached(key, nullptr, out, draw, &v.points);
            } else if constexpr (std::is_same_v<T, TextShape>) {
                if (!cache_ || !v.galley) {
                    uncached_shape(out);
                    return text(v, out);
                }
                // The galley is told apart by address, not content, which spares hashing its
                // glyphs; the same text laid out in two galleys gets two entries.
                const auto address = reinterpret_cast<std::uintptr_t>(v.galley.get());
                const TessellationCache::Key key{
                    3,
                    {static_cast<std::uint32_t>(address), static_cast<std::uint32_t>(std::uint64_t{address} >> 32),
                     word(v.pos.x), word(v.pos.y), word(v.fallback_color), v.override_text_color ? 1u : 0u,
                     v.override_text_color ? word(*v.override_text_color) : 0u, word(v.opacity_factor), 0, 0, 0}};
                cached(key, v.galley, out, [&] { text(v, out); });
            } else if constexpr (std::is_same_v<T, MeshShape>) {
                if (!v.mesh) return;
                // The triangles are ready-made, so the shape takes no place in the cache and its
                // mesh cannot be repeated next pass.
                uncached_shape(out);
                const auto base = static_cast<std::uint32_t>(out.vertices.size());
                out.vertices.insert(out.vertices.end(), v.mesh->vertices.begin(), v.mesh->vertices.end());
                const std::vector<std::uint32_t>& from = v.mesh->indices;
                const std::size_t count = v.mesh->vertices.size();
                // Indices past the vertices are left out; a mesh has none, almost always, and
                // is then offset in one pass.
                std::uint32_t highest = 0;
                for (const std::uint32_t i : from) highest = std::max(highest, i);
                // Once offset, an index past the mesh's own vertices would refer to those of
                // another shape.
                if (highest < count) {
                    const std::size_t at = out.indices.size();
                    out.indices.resize(at + from.size());
                    for (std::size_t k = 0; k < from.size(); ++k) out.indices[at + k] = base + from[k];
                } else {
                    for (const std::uint32_t i : from)
                        if (i < count) out.indices.push_back(base + i);
                }
            } else if constexpr (std::is_same_v<T, std::vector<Shape>>) {
                for (const auto& s : v) tessellate_shape(s, out);
            }
        },
        shape.v);
}

std::vector<ClippedPrimitive> Tessellator::tessellate_shapes(const std::vector<ClippedShape>& shapes) {
    std::vector<ClippedPrimitive> out;
    tessellate_shapes(shapes, out);
    return out;
}

// With a cache, out comes in holding the last pass's result, whose meshes may be kept. Passing
// another vector is allowed: the content numbers then do not match and the meshes are built again.
// A caller that alters a mesh must not leave its number in place, since the number alone vouches
// for the triangles.
void Tessellator::tessellate_shapes(const std::vector<ClippedShape>& shapes, std::vector<ClippedPrimitive>& out) {
    TessellationCache* const cache = cache_;
    std::vector<Mesh>* spare = cache ? &cache->spare_meshes_ : nullptr;
    // Back to the cache the meshes of the primitives given, to be filled again below.
    const auto give_back = [&](ClippedPrimitive& p) {
        if (auto* m = std::get_if<Mesh>(&p.primitive); m && spare && m->vertices.capacity() != 0) {
            m->vertices.clear();
            m->indices.clear();
            spare->push_back(std::move(*m));
        }
        p.content = 0;
    };
    if (cache) {
        // The last pass's meshes wait in the order they were built: those out still holds under
        // their names to be handed out again, the others to give their storage to the mesh built
        // in their place, most likely of their size.
        cache->previous_.resize(std::max(cache->previous_.size(), cache->built_.size()));
        for (std::size_t k = 0; k < cache->built_.size(); ++k) {
            // Records are numbered as the primitives were begun; b.output is where each ended up
            // after empty meshes were removed. The mesh goes back under the first number, the one
            // the building below counts by.
            const TessellationCache::Built& b = cache->built_[k];
            if (b.output >= out.size() || !std::holds_alternative<Mesh>(out[b.output].primitive) ||
                (b.content != 0 && out[b.output].content != b.content))
                continue;
            cache->previous_[k] = std::move(out[b.output]);
            // Only a mesh of shapes the cache holds can be known again by its shapes.
            if (b.content == 0) cache->previous_[k].content = 0;
            // The slot is hollow after the move, so its number goes too and no later record can
            // match it.
            out[b.output].content = 0;
        }
        cache->building_.clear();
        repeating_ = open_ = false;
    }
    // Has to come before clear, which would free the storage of the meshes left over.
    for (ClippedPrimitive& p : out) give_back(p);
    out.clear();
    // One counter for the whole process, atomic because tessellators may run on different threads.
    // The first name is 1, which leaves 0 to mean unnamed.
    static std::atomic<std::uint64_t> names{0};
    // The primitive last begun is done: named anew unless it is the last pass's mesh again.
    const auto close = [&] {
        if (!cache) {
            if (!out.empty() && std::holds_alternative<Mesh>(out.back().primitive)) out.back().content = ++names;
            return;
        }
        // Nothing is open at the start or after a callback, so calling close again is harmless.
        if (!open_) return;
        open_ = false;
        ClippedPrimitive& p = out.back();
        Mesh& m = std::get<Mesh>(p.primitive);
        // Fewer shapes than the last pass's: the mesh keeps the triangles of those there were.
        if (repeating_ && cache->cursor_ != repeat_end_) stop_repeating(m, cache->cursor_);
        // Still repeating here means that all shapes matched, so the old number stays and tells a
        // renderer that the mesh has not changed.
        if (!repeating_) p.content = ++names;
        repeating_ = false;
        // Clip, texture and places are what the next pass compares before it takes the mesh again.
        // Content 0 rules that out for a mesh with shapes that have no place to check.
        cache->building_.push_back(
            {p.clip_rect, m.texture_id, open_from_, cache->cursor_, uncached_ ? 0 : p.content, 0});
    };
    auto current_mesh = [&](const Rect& clip, TextureId tex) -> Mesh& {
        // Just the latest mesh can be continued: joining an earlier one would paint the shape
        // beneath whatever came between.
        if (!out.empty() && out.back().clip_rect == clip)
            if (auto* m = std::get_if<Mesh>(&out.back().primitive); m && m->texture_id == tex) return *m;
        close();
        const std::size_t k = out.size();
        if (cache) {
            open_ = true;
            uncached_ = false;
            open_from_ = cache->cursor_;
            // The last pass's primitive in this place, begun at the same place under the same
            // clip: its mesh is taken as it is, and its shapes are checked as they come.
            if (k < cache->built_.size() && cache->previous_[k].content != 0) {
                // The starting place must match too, because the checks compare the shapes from
                // there on with the ones this mesh was made of.
                const TessellationCache::Built& b = cache->built_[k];
                if (b.clip == clip && b.texture == tex && b.from == cache->cursor_) {
                    out.push_back(std::move(cache->previous_[k]));
                    cache->previous_[k].content = 0;
                    repeating_ = true;
                    repeat_end_ = b.end;
                    return std::get<Mesh>(out.back().primitive);
                }
            }
        }
        // Storage comes from the last pass's mesh at this position, else from any spare, else it
        // is new.
        Mesh m;
        auto* in_place =
            cache && k < cache->previous_.size() ? std::get_if<Mesh>(&cache->previous_[k].primitive) : nullptr;
        if (in_place && in_place->vertices.capacity() != 0) {
            m = std::move(*in_place);
            m.vertices.clear();
            m.indices.clear();
            cache->previous_[k].content = 0;
        } else if (spare && !spare->empty()) {
            m = std::move(spare->back());
            spare->pop_back();
        }
        m.texture_id = tex;
        // As large as the mesh in this place last pass: most frames repeat the last one's, and
        // the meshes then grow without moving.
        if (cache_ && k < cache_->mesh_sizes_.size()) {
            m.vertices.reserve(cache_->mesh_sizes_[k].first);
            m.indices.reserve(cache_->mesh_sizes_[k].second);
        }
        out.push_back({clip, std::move(m)});
        return std::get<Mesh>(out.back().primitive);
    };
    const auto add = [&](const auto& self, const Rect& clip, const Shape& s) -> void {
        // Groups are taken apart here, so that each part is clipped on its own and goes to the
        // mesh of its own texture.
        if (auto* group = std::get_if<std::vector<Shape>>(&s.v)) {
            for (const auto& c : *group) self(self, clip, c);
            return;
        }
        if (std::holds_alternative<std::monostate>(s.v)) return;
        if (auto* cb = std::get_if<CallbackShape>(&s.v)) {
            // Shapes before the callback must be painted before it, so the open mesh ends here;
            // the next shape begins a new one.
            close();
            out.push_back({clip, cb->callback});
            // Callbacks get a record as well, to keep building_ in step with out for the
            // compaction below.
            if (cache) cache->building_.push_back({clip, {}, cache->cursor_, cache->cursor_, 0, 0});
            return;
        }
        if (!is_positive(clip)) return;
        const Rect bounds = s.visual_bounding_rect();
        // Shapes outside the clip by more than the fringe are skipped and take no place in the
        // cache. Bounds that are not finite cannot be tested, so such a shape is drawn.
        if (is_finite(bounds) && !intersects(expand(bounds, feather_), clip)) return;
        // Plain fills share the font texture with text, so both can go into one mesh.
        TextureId tex = kFontTexture;
        if (auto* ms = std::get_if<MeshShape>(&s.v); ms && ms->mesh) tex = ms->mesh->texture_id;
        Mesh& m = current_mesh(clip, tex);
        tessellate_shape(s, m);
    };
    for (const auto& cs : shapes) add(add, cs.clip_rect, cs.shape);
    close();
    if (cache_) {
        // Noted before empty meshes are removed, because the lookup next pass counts primitives as
        // they are begun. Callbacks count as size zero.
        cache_->mesh_sizes_.resize(out.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            const auto* m = std::get_if<Mesh>(&out[i].primitive);
            cache_->mesh_sizes_[i] =
                m ? std::pair{m->vertices.size(), m->indices.size()} : std::pair<std::size_t, std::size_t>{};
        }
    }
    // The empty meshes leave the output; their storage stays for the next pass.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto* m = std::get_if<Mesh>(&out[i].primitive);
        if (m && m->empty()) {
            give_back(out[i]);
            if (cache) cache->building_[i].content = 0;
            continue;
        }
        // Of three meshes with the middle one empty, record 2 gets output 1; the next call finds
        // the mesh through it.
        if (cache) cache->building_[i].output = kept;
        if (kept != i) out[kept] = std::move(out[i]);
        ++kept;
    }
    while (out.size() > kept) out.pop_back();
    if (cache) {
        // The last pass's meshes not taken again keep their storage for later ones.
        for (ClippedPrimitive& p : cache->previous_) give_back(p);
        // Makes this pass's records the ones the next call compares with, while both arrays keep
        // their storage.
        std::swap(cache->built_, cache->building_);
    }
}

}  // namespace gui_core
