/*
 * Checks what a freshly made EngineFields and its controls hold before an engine exists, then that
 * a copied repaint callback still reaches the callable it was made from.
 */
#include "platform/audio/engine_controls.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/audio/engine_fields.hpp"

using namespace kestova::platform::audio;

TEST(EngineControls, StartValuesAndTheApplicationRecord) {
    struct Handle {};
    struct Job {};
    // On the heap: GCC 12 takes the inlined destruction of a stack copy's empty optional<string>
    // for a read of uninitialised memory.
    const auto owned = std::make_unique<EngineFields<Handle, Job, std::string>>();
    EngineFields<Handle, Job, std::string>& fields = *owned;
    EXPECT_FALSE(fields.engine.has_value());
    EXPECT_FALSE(fields.pending_settings.has_value());
    EXPECT_FALSE(fields.summary.has_value());
    EXPECT_EQ(fields.engine_counter, 0u);
    const EngineControls& c = fields.controls;
    EXPECT_FALSE(c.bypass->load());
    EXPECT_FALSE(c.riff_playing->load());
    EXPECT_EQ(c.riff_choice->load(), 0);
    EXPECT_FLOAT_EQ(c.looper->level.load(), 0.85f);
    EXPECT_EQ(c.looper->command.load(), 0);
    EXPECT_EQ(c.looper->current_state(), LooperState::Empty);

    int calls = 0;
    // The lambda counts its own runs, so a count of 1 after one call through the copy shows that
    // the copy reaches the same lambda and that neither making nor copying the callback runs it.
    RepaintCallback repaint = make_repaint_callback([&] { ++calls; });
    RepaintCallback shared = repaint;
    (*shared)();
    EXPECT_EQ(calls, 1);
}
