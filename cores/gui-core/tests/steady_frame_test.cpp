// A steady frame (the same areas and labels, only meter bars moving) handed to the renderer as
// the window editor does: once warm, tessellating it into the last frame's primitives and
// rendering its damage allocates nothing on any thread, and its areas' style copies and text
// lookups allocate nothing either.
#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <vector>

#include "raster_core/renderer.hpp"
#include "test_support.hpp"
#include "testkit/alloc_counter.hpp"

using namespace gui_core;

namespace {

constexpr std::uint32_t kW = 320, kH = 200;

// Eight meters in a framed row under a label, with a knob-like circle and a stroked outline
// each: the bars' heights follow `frame`, everything else stays.
void meters(Ui& ui, int frame) {
    ui.label("Input");
    Frame::popup(*ui.style()).show(ui, [&](Ui& row) {
        row.spacing_mut().item_spacing = {6.0f, 4.0f};
        row.horizontal([&](Ui& h) {
            for (int m = 0; m < 8; ++m) {
                const auto [rect, resp] = h.allocate_exact_size({24.0f, 120.0f}, Sense::hover());
                const float level = 0.5f + 0.45f * std::sin(0.37f * static_cast<float>(frame) + static_cast<float>(m));
                Painter& p = h.painter();
                p.rect(rect, CornerRadius::same(4), Color32{30, 30, 34, 255}, Stroke{1.0f, Color32{70, 70, 80, 255}});
                const Rect bar{{rect.min.x + 3.0f, rect.max.y - 3.0f - level * (height(rect) - 6.0f)},
                               {rect.max.x - 3.0f, rect.max.y - 3.0f}};
                p.rect_filled(bar, CornerRadius::same(2), Color32{90, 200, 120, 255});
                p.circle(Pos2{center(rect).x, rect.min.y - 6.0f}, 5.0f, Color32{200, 200, 200, 255},
                         Stroke{1.0f, Color32{20, 20, 20, 255}});
                p.line_segment({rect.min.x, rect.max.y + 2.0f}, {rect.max.x, rect.max.y + 2.0f},
                               Stroke{1.0f, Color32{120, 120, 120, 255}});
            }
        });
    });
}

struct Window {
    Context ctx;
    raster_core::Renderer renderer{true};
    std::vector<ClippedPrimitive> primitives;
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(std::size_t{kW} * kH);
    int frame = 0;

    Window() { gui_test::install_test_fonts(ctx); }

    FullOutput pass() {
        RawInput in;
        in.screen_rect = Rect{{0, 0}, {static_cast<float>(kW), static_cast<float>(kH)}};
        in.time = frame / 60.0;
        const int f = frame++;
        return ctx.run(std::move(in), [&](Context& c) { CentralPanel().show(c, [&](Ui& ui) { meters(ui, f); }); });
    }
    // The frame's triangles and pixels, as the window editor makes them; returns the damage's area.
    std::uint64_t draw(const FullOutput& out) {
        ctx.tessellate(out.shapes, out.pixels_per_point, primitives);
        renderer.render_tiled(kW, kH, primitives, out.textures_delta, out.pixels_per_point);
        renderer.present_damage(raster_core::SurfaceBuffer(pixels.data(), pixels.size(), kW, kH));
        std::uint64_t area = 0;
        for (const auto& d : renderer.damage()) area += (d.x1 - d.x0) * (d.y1 - d.y0);
        return area;
    }
};

TEST(SteadyFrame, TessellatingAndRenderingMovingMetersAllocatesNothingOnceWarm) {
    Window w;
    for (int i = 0; i < 30; ++i) w.draw(w.pass());
    testkit::AllocStats drawn;
    for (int i = 0; i < 60; ++i) {
        const FullOutput out = w.pass();
        testkit::AllocStats stats;
        std::uint64_t damaged = 0;
        {
            testkit::AllThreadsAllocCounter counter;
            damaged = w.draw(out);
            stats = counter.stats();
        }
        drawn.allocations += stats.allocations;
        drawn.frees += stats.frees;
        // The meters moved: every frame has something to draw.
        ASSERT_GT(damaged, 0u) << "frame " << i;
    }
    EXPECT_EQ(drawn.allocations, 0u);
    EXPECT_EQ(drawn.frees, 0u);
}

TEST(SteadyFrame, ReusedStorageDrawsTheSamePixelsAsAFreshRenderer) {
    // The kept primitives and recycled layers give the pixels a renderer drawing each frame whole
    // from fresh triangles gives.
    Window kept, fresh;
    for (int i = 0; i < 40; ++i) {
        const FullOutput a = kept.pass();
        kept.draw(a);
        const FullOutput b = fresh.pass();
        const auto prims = fresh.ctx.tessellate(b.shapes, b.pixels_per_point);
        fresh.renderer.set_damage_tracking(false);
        fresh.renderer.render_tiled(kW, kH, prims, b.textures_delta, b.pixels_per_point);
        fresh.renderer.present_damage(raster_core::SurfaceBuffer(fresh.pixels.data(), fresh.pixels.size(), kW, kH));
        if (i % 10 == 9) {
            ASSERT_EQ(kept.pixels, fresh.pixels) << "frame " << i;
        }
    }
}

TEST(SteadyFrame, StyleCopiesAndTextAlreadyLaidOutAllocateNothing) {
    Context ctx;
    gui_test::install_test_fonts(ctx);
    const auto base = ctx.style();
    testkit::AllocStats stats;
    for (int round = 0; round < 3; ++round) {
        testkit::ThreadAllocCounter counter;
        {
            // Nested scopes, each with its own copy, as areas edit their styles.
            auto outer = ctx.style_copy(*base);
            outer->spacing.item_spacing.x = 2.0f;
            auto inner = ctx.style_copy(*outer);
            inner->visuals.panel_fill = Color32{1, 2, 3, 255};
            EXPECT_EQ(inner->spacing.item_spacing.x, 2.0f);
            EXPECT_NE(outer.get(), inner.get());
            EXPECT_EQ(outer->visuals, base->visuals);
            EXPECT_EQ(outer->text_styles, base->text_styles);
        }
        if (round > 0) stats = counter.stats();
    }
    EXPECT_TRUE(stats.clean()) << stats.allocations << " allocations";

    Fonts& fonts = ctx.fonts();
    fonts.begin_pass(1.0f, AlphaFromCoverage::Linear);
    const auto first = fonts.layout_no_wrap("Input level", FontId::proportional(14.0f), kWhite);
    std::shared_ptr<const Galley> again;
    {
        testkit::ThreadAllocCounter counter;
        again = fonts.layout_no_wrap("Input level", FontId::proportional(14.0f), kWhite);
        EXPECT_EQ(counter.stats().allocations, 0u);
    }
    EXPECT_EQ(again, first);
    // Another colour is another galley: found by the colour too.
    EXPECT_NE(fonts.layout_no_wrap("Input level", FontId::proportional(14.0f), kBlack), first);
}

}  // namespace

namespace {

// A frame of built shapes as the widgets draw them: a meter's outline as a path, a level curve
// as a mesh (both moving), inside a framed and a tagged area. With `reuse` the window hands each
// output back, as the editors do.
struct BuiltWindow : Window {
    bool reuse = true;

    FullOutput built_pass() {
        RawInput in;
        in.screen_rect = Rect{{0, 0}, {static_cast<float>(kW), static_cast<float>(kH)}};
        in.time = frame / 60.0;
        const float phase = 0.37f * static_cast<float>(frame++);
        return ctx.run(std::move(in), [&](Context& c) {
            CentralPanel().show(c, [&](Ui& ui) {
                Frame::popup(*ui.style()).show(ui, [&](Ui& framed) {
                    UiBuilder tagged;
                    tagged.with_tag("meter", 7);
                    framed.scope_builder(tagged, [&](Ui& area) {
                        EXPECT_EQ(std::any_cast<int>(*area.find_tag("meter")), 7);
                        const auto [rect, resp] = area.allocate_exact_size({260.0f, 120.0f}, Sense::hover());
                        Painter& p = area.painter();
                        std::vector<Pos2> outline = p.points();
                        for (int i = 0; i <= 24; ++i) {
                            const float x = rect.min.x + static_cast<float>(i) * 10.0f;
                            outline.push_back(
                                {x, center(rect).y + 40.0f * std::sin(phase + 0.3f * static_cast<float>(i))});
                        }
                        p.line(std::move(outline), Stroke{1.5f, Color32{220, 220, 90, 255}});
                        Mesh m = p.new_mesh();
                        for (int i = 0; i <= 12; ++i) {
                            const float x = rect.min.x + static_cast<float>(i) * 20.0f;
                            const float top = rect.max.y - 30.0f - 25.0f * std::cos(phase + static_cast<float>(i));
                            const auto at = static_cast<std::uint32_t>(m.vertices.size());
                            m.vertices.push_back({{x, top}, {0, 0}, Color32{40, 90, 160, 200}});
                            m.vertices.push_back({{x, rect.max.y}, {0, 0}, Color32{10, 20, 40, 200}});
                            if (i > 0) m.indices.insert(m.indices.end(), {at - 2, at - 1, at, at - 1, at + 1, at});
                        }
                        p.mesh(std::move(m));
                    });
                });
            });
        });
    }
};

TEST(SteadyFrame, ShapesBuiltInHandedBackStorageAllocateNothingAndDrawAsFreshOnes) {
    BuiltWindow kept, fresh;
    fresh.reuse = false;
    const auto step = [](BuiltWindow& w) {
        FullOutput out = w.built_pass();
        w.draw(out);
        if (w.reuse) w.ctx.reuse_output(std::move(out));
    };
    for (int i = 0; i < 30; ++i) {
        step(kept);
        step(fresh);
    }
    testkit::AllocStats stats;
    for (int i = 0; i < 30; ++i) {
        {
            testkit::AllThreadsAllocCounter counter;
            step(kept);
            stats.allocations += counter.stats().allocations;
        }
        step(fresh);
        // The reused lists and meshes hold nothing of the frame they last drew.
        ASSERT_EQ(kept.pixels, fresh.pixels) << "frame " << i;
    }
    EXPECT_EQ(stats.allocations, 0u);
}

}  // namespace
