/*
 * Plays noisy tones through the cabinet module and compares whole outputs, often sample for
 * sample. Settings go in through update, reset clears the running state, and run then feeds a copy
 * of the input block by block. A module carries its state from one run to the next, so a test that
 * repeats an input on the same module resets it first. Other tests count the calling thread's
 * allocations and follow who owns a custom response.
 */
#include "backend/modules/cabinet_module.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "backend/cabinet/cab_ir.hpp"
#include "testkit/alloc_counter.hpp"

namespace {

using kestova::backend::CabinetIr;
using kestova::backend::descriptor_of;
using kestova::backend::ModuleSettings;
using kestova::backend::modules::CabinetModule;

constexpr std::uint8_t kCab = 8;

// Control order of the cabinet's catalogue row.
struct CabControls {
    float low_cut = 76.0f, high_cut = 8400.0f, resonance = 1.2f, air = 1.4f, mix = 1.0f, level = 0.0f, model = 4.0f;
    ModuleSettings settings() const {
        ModuleSettings s;
        // The module reads these by position, so the order matters: the model is index 6, and the
        // last three slots are zero here.
        s.values = {low_cut, high_cut, resonance, air, mix, level, model, 0.0f, 0.0f, 0.0f};
        s.enabled = true;
        return s;
    }
};

std::vector<float> guitar_like(std::size_t n, std::uint32_t seed, float amplitude = 0.5f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = amplitude * (0.6f * std::sin(0.013f * float(i)) + 0.4f * u(rng));
    return v;
}

// Settings go in before the reset, so the returned module has its filters designed for c and holds
// no tail. A filter control moved later, while audio runs, glides instead.
std::unique_ptr<CabinetModule> make(const CabControls& c, float rate = 48000.0f) {
    auto m = std::make_unique<CabinetModule>(rate, 1024);
    m->update(c.settings(), descriptor_of(kCab));
    m->reset();
    return m;
}

// x is taken by value and processed in place, so the caller's input survives for the next module.
// The last block may be short: 5000 samples in blocks of 3000 go in as 3000 and 2000. A block of
// zero would never advance the loop.
std::vector<float> run(CabinetModule& m, std::vector<float> x, std::size_t block = 256) {
    for (std::size_t i = 0; i < x.size(); i += block) {
        m.process_mono(std::span<float>(x.data() + i, std::min(block, x.size() - i)));
    }
    return x;
}

std::shared_ptr<const CabinetIr> ir_of(std::vector<float> samples) {
    return std::make_shared<const CabinetIr>(CabinetIr{std::move(samples), "test"});
}

TEST(CabinetModule, ModelControlIsRoundedAndLimited) {
    const struct {
        float value;
        std::uint32_t model;
    } cases[] = {{7.4f, 7}, {12.0f, 7}, {-3.0f, 0}, {NAN, 0}, {2.5f, 3}, {2.49f, 2}};
    // A half rounds up, 2.5 to 3, where rounding to even would give 2. Values out of range stop at
    // 0 or 7, and NaN selects model 0.
    for (const auto& c : cases) {
        CabControls controls;
        controls.model = c.value;
        EXPECT_EQ(make(controls)->model(), c.model) << c.value;
    }
}

TEST(CabinetModule, CustomSlotWithoutResponsePlaysModelZero) {
    CabControls zero, custom;
    zero.model = 0;
    custom.model = 7;
    const auto x = guitar_like(4000, 1);
    auto a = make(zero);
    auto b = make(custom);
    EXPECT_EQ(run(*a, x), run(*b, x));

    // Once a response arrives the custom slot plays it: a unit impulse leaves only the filters.
    EXPECT_EQ(b->set_custom_ir(ir_of({1.0f})), nullptr);
    // Both modules are reset before this comparison, so the outputs differ through the response
    // and not through a tail that one of them still holds.
    b->reset();
    const auto with_custom = run(*b, x);
    a->reset();
    EXPECT_NE(with_custom, run(*a, x));
    EXPECT_EQ(b->model(), 7u);
}

TEST(CabinetModule, DryMixPassesTheInputTimesTheLevel) {
    CabControls c;
    c.mix = 0.0f;
    c.level = 0.0f;
    auto m = make(c);
    const auto x = guitar_like(3000, 2);
    EXPECT_EQ(run(*m, x), x);
}

TEST(CabinetModule, HotSignalStaysWithinTheClamp) {
    CabControls c;
    c.level = 12.0f;
    c.resonance = 6.0f;
    auto m = make(c);
    const auto y = run(*m, guitar_like(8000, 3, 4.0f));
    EXPECT_TRUE(std::all_of(y.begin(), y.end(), [](float v) { return std::abs(v) <= 1.8f; }));
    // Reaching exactly 1.8 shows that the clamp was at work; a quiet signal would pass the upper
    // bound as well.
    EXPECT_TRUE(std::any_of(y.begin(), y.end(), [](float v) { return std::abs(v) == 1.8f; }));
}

TEST(CabinetModule, SmallControlMovesDoNotRedesign) {
    CabControls c;
    auto m = make(c);
    const auto designed = m->low_cut();
    c.low_cut += 0.1f;
    m->update(c.settings(), descriptor_of(kCab));
    EXPECT_EQ(m->low_cut(), designed);
    c.low_cut += 0.3f;
    m->update(c.settings(), descriptor_of(kCab));
    EXPECT_NE(m->low_cut(), designed);

    const auto shelf = m->air();
    c.air += 0.01f;
    m->update(c.settings(), descriptor_of(kCab));
    EXPECT_EQ(m->air(), shelf);
}

// A filter control moved while the module plays glides to its new design instead of stepping
// there, whatever the block size, and ends on the design a module set there from the start has.
TEST(CabinetModule, FilterMovedWhilePlayingGlidesThere) {
    CabControls c;
    CabControls to = c;
    to.high_cut = 4600.0f;
    const auto x = guitar_like(19200, 7);
    std::vector<std::vector<float>> outputs;
    for (const std::size_t block : {64, 256, 1024}) {
        auto m = make(c);
        // 4800 samples are 75 blocks of 64 but 18.75 blocks of 256, so run ends on a short block
        // and the control moves at the same sample for each block size. The 14400 samples after
        // it, 0.3 s at 48 kHz, give the glide time to finish.
        std::vector<float> y(x.begin(), x.begin() + 4800);
        y = run(*m, y, block);
        m->update(to.settings(), descriptor_of(kCab));
        EXPECT_NE(m->high_cut(), make(to)->high_cut());  // not stepped there
        std::vector<float> rest = run(*m, std::vector<float>(x.begin() + 4800, x.end()), block);
        // Exact equality: the glide has to land on the target design, not just come close to it.
        EXPECT_EQ(m->high_cut(), make(to)->high_cut());
        y.insert(y.end(), rest.begin(), rest.end());
        outputs.push_back(y);
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_EQ(outputs[0], outputs[2]);
}

TEST(CabinetModule, OutputDoesNotDependOnBlockSize) {
    CabControls c;
    c.model = 6;
    const auto x = guitar_like(5000, 4);
    auto a = make(c);
    auto b = make(c);
    EXPECT_EQ(run(*a, x, 64), run(*b, x, 3000));  // 3000 is longer than the work buffer
}

TEST(CabinetModule, ResetClearsTheTail) {
    CabControls c;
    auto m = make(c);
    const auto x = guitar_like(2000, 5);
    const auto first = run(*m, x);
    run(*m, guitar_like(777, 6));
    m->reset();
    EXPECT_EQ(run(*m, x), first);
}

TEST(CabinetModule, UpdateProcessAndResetAllocateNothing) {
    CabControls c;
    auto m = make(c);
    EXPECT_EQ(m->set_custom_ir(ir_of(std::vector<float>(8192, 0.001f))), nullptr);
    std::vector<float> x = guitar_like(1024, 7);
    testkit::ThreadAllocCounter counter;
    for (float model : {0.0f, 3.0f, 7.0f}) {
        c.model = model;
        // A step of 5 is well past the distance that causes a redesign, so designing filters is
        // part of what is counted.
        c.low_cut += 5.0f;
        const ModuleSettings s = c.settings();
        m->update(s, descriptor_of(kCab));
        m->process_mono(x);
        m->process_mono(std::span<float>(x.data(), 100));
        m->reset();
    }
    EXPECT_TRUE(counter.stats().clean());
}

TEST(CabinetModule, ReplacedResponseIsHandedBackNotFreed) {
    auto m = make(CabControls{});
    auto first = ir_of(std::vector<float>(3000, 0.01f));
    const std::weak_ptr<const CabinetIr> first_watch = first;
    // The pointer is moved in so that the test keeps no owner of its own; the weak pointer can
    // then tell when the last owner is gone.
    EXPECT_EQ(m->set_custom_ir(std::move(first)), nullptr);

    std::shared_ptr<const CabinetIr> returned;
    {
        auto second = ir_of(std::vector<float>(500, 0.02f));
        testkit::ThreadAllocCounter counter;
        returned = m->set_custom_ir(std::move(second));
        // Building the new convolver allocates; nothing of the old one is released here.
        EXPECT_EQ(counter.stats().frees, 0u);
    }
    ASSERT_NE(returned, nullptr);
    EXPECT_EQ(returned->samples.size(), 3000u);
    EXPECT_FALSE(first_watch.expired());
    returned.reset();  // the caller's thread frees the old response and its convolver
    EXPECT_TRUE(first_watch.expired());

    // Removing the custom response hands the current one back too.
    auto removed = m->set_custom_ir(nullptr);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->samples.size(), 500u);
    EXPECT_FALSE(m->has_custom());
}

TEST(CabinetModule, LowRatesStayStable) {
    CabinetModule m(NAN, 1024);
    EXPECT_EQ(m.sample_rate(), 8000.0f);
    // At 8 and 22.05 kHz the high cut, the air shelf and the models' upper sections reach Nyquist.
    for (float rate : {100.0f, 8000.0f, 22050.0f}) {
        for (float model : {0.0f, 2.0f, 6.0f}) {
            CabControls c;
            c.model = model;
            c.high_cut = 12000.0f;
            c.air = 6.0f;
            auto low = std::make_unique<CabinetModule>(rate, 16);  // still a work buffer of 128
            std::vector<float> x = guitar_like(4000, 8);
            low->process_mono(x);
            low->update(c.settings(), descriptor_of(kCab));
            low->process_mono(x);
            // The bound is strict because the clamp would hold a runaway filter at exactly 1.8,
            // which is still finite. Staying below it is what shows stability.
            EXPECT_TRUE(std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v) && std::abs(v) < 1.8f; }))
                << rate << " " << model;
        }
    }
}

}  // namespace
