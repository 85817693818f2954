/*
 * Runs racks through PreparedChain, and tests the master stage and the offline renderer beside it.
 * A block goes in as two channels, is averaged to mono at the entry, passes the enabled modules in
 * chain order and ends in the master section, while meters are kept for each block. Rack changes
 * reach a running chain through apply_rack, whereas the host bypass is a plain field on the chain.
 * With nothing enabled, the limiter off and the level at 0 dB, the output equals the mono input,
 * so several tests can predict it exactly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "backend/chain/prepared.hpp"
#include "backend/render/offline.hpp"
#include "test_support.hpp"
#include "testkit/alloc_counter.hpp"

namespace kestova::backend {
namespace {

using test::ModuleKind;
using test::rack_with_only;
using test::silent_rack;

constexpr float kInf = std::numeric_limits<float>::infinity();

std::vector<float> noise(std::size_t n, float amplitude, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-amplitude, amplitude);
    std::vector<float> v(n);
    for (float& x : v) x = d(rng);
    return v;
}

// Works on a copy, so the caller's rack keeps its limiter. With the limiter off the output is
// neither limited nor clamped, which the exact comparisons below depend on.
RackState no_limiter(RackState r) {
    r.master_limiter = false;
    return r;
}

TEST(PreparedChain, NewChainMetersAndState) {
    PreparedChain chain(48000, RackState::make_default());
    const ChainMeterValues m = chain.meters()->clone();
    EXPECT_EQ(m.input_db, -60.0f);
    EXPECT_EQ(m.output_db, -60.0f);
    EXPECT_EQ(m.output_peak_db, -60.0f);
    EXPECT_EQ(m.gain_reduction_db, 0.0f);
    EXPECT_EQ(m.gate_reduction, 0.0f);
    EXPECT_EQ(m.amp_meter, 0.0f);
    EXPECT_FALSE(m.clip);
    // 15 ms at 48 kHz are 720 frames, so each frame covers about 0.14 percent of the distance that
    // is left to the target gain.
    EXPECT_FLOAT_EQ(chain.gain_coefficient(), 1.0f - std::exp(-1.0f / (48000.0f * 0.015f)));
    EXPECT_EQ(chain.order().size(), 16u);
    EXPECT_EQ(PreparedChain(100, RackState::make_default()).sample_rate(), 8000.0f);
}

TEST(PreparedChain, EmptyBuffersProcessNothingAndKeepMeters) {
    PreparedChain chain(48000, silent_rack());
    std::vector<float> l(256, 0.5f), r(256, 0.5f);
    // This block moves the meters off their starting values; otherwise keeping them could not be
    // told from resetting them.
    chain.process(l, r);
    const ChainMeterValues before = chain.meters()->clone();
    const std::uint64_t frames = chain.frames_processed();
    std::vector<float> none;
    chain.process(none, none);
    chain.process(none, r);
    const ChainMeterValues after = chain.meters()->clone();
    EXPECT_EQ(after.input_db, before.input_db);
    EXPECT_EQ(after.output_db, before.output_db);
    EXPECT_EQ(chain.frames_processed(), frames);
}

TEST(PreparedChain, UnequalLengthsProcessTheCommonLengthOnly) {
    PreparedChain chain(48000, no_limiter(silent_rack()));
    std::vector<float> l(300, 0.2f), r(100, 0.6f);
    // In the 100 common frames both sides become (0.2 + 0.6) / 2 = 0.4, and the left frames past
    // them keep their input.
    chain.process(l, r);
    for (std::size_t i = 0; i < 100; ++i) {
        EXPECT_FLOAT_EQ(l[i], 0.4f);
        EXPECT_FLOAT_EQ(r[i], 0.4f);
    }
    for (std::size_t i = 100; i < 300; ++i) EXPECT_EQ(l[i], 0.2f);
    EXPECT_EQ(chain.frames_processed(), 100u);
}

TEST(PreparedChain, NothingEnabledGivesDualMonoAverageThroughTheMaster) {
    const auto l0 = noise(2048, 0.9f, 1), r0 = noise(2048, 0.9f, 2);
    {
        PreparedChain chain(48000, no_limiter(silent_rack()));
        auto l = l0, r = r0;
        chain.process(l, r);
        for (std::size_t i = 0; i < l.size(); ++i) {
            ASSERT_EQ(l[i], (l0[i] + r0[i]) * 0.5f);
            ASSERT_EQ(r[i], l[i]);
        }
    }
    {
        PreparedChain chain(48000, silent_rack());
        // No compressor, a ceiling of 0.95 and a release of 60 ms. The chain's own master has to
        // match this stage sample for sample, so the limiter's gain has to follow the same course
        // too.
        MasterStage master(48000.0f, {std::nullopt, 0.95f, 60.0f});
        auto l = l0, r = r0;
        chain.process(l, r);
        for (std::size_t i = 0; i < l.size(); ++i) {
            const float mono = (l0[i] + r0[i]) * 0.5f;
            const auto [el, er] = master.process(mono, mono);
            ASSERT_EQ(l[i], el);
            ASSERT_EQ(r[i], er);
        }
    }
}

TEST(PreparedChain, MonoModuleAfterStereoOneCollapsesToDualMono) {
    RackState rack = no_limiter(rack_with_only({ModuleKind::Limiter, ModuleKind::Comp}));
    // The order is set by hand so that the stereo limiter comes before the mono compressor. The
    // inputs use different seeds, so equal outputs mean that the channels were folded on the way.
    rack.chain = domain::ChainOrder::from_kinds({ModuleKind::Limiter, ModuleKind::Comp});
    rack.set_control(ModuleKind::Comp, "blend", 0.0f);  // the compressor then passes audio unchanged
    rack.set_control(ModuleKind::Limiter, "ceiling", -0.1f);
    PreparedChain chain(48000, rack);
    auto l = noise(1024, 0.1f, 3), r = noise(1024, 0.1f, 4);
    chain.process(l, r);
    for (std::size_t i = 0; i < l.size(); ++i) ASSERT_EQ(l[i], r[i]);
}

TEST(PreparedChain, BypassEitherWayLeavesAudioAndFreezesGain) {
    for (int way = 0; way < 2; ++way) {
        RackState rack = RackState::make_default();
        PreparedChain chain(48000, rack);
        // The new level gives the gain a distant target. A gain that stays put during the block
        // below is therefore held by the bypass and not already at rest.
        rack.master_level_db = -24.0f;
        if (way == 0) {
            rack.bypass = true;
        } else {
            chain.host_bypass = true;
        }
        chain.apply_rack(rack);
        const float gain = chain.gain_current();
        // Unequal channels show that bypass skips the mono fold as well.
        const auto l0 = noise(3000, 0.5f, 5), r0 = noise(3000, 0.25f, 6);
        auto l = l0, r = r0;
        chain.process(l, r);
        EXPECT_EQ(l, l0);
        EXPECT_EQ(r, r0);
        EXPECT_EQ(chain.gain_current(), gain);
        const ChainMeterValues m = chain.meters()->clone();
        // While bypassed, the output meters repeat the input level. The frame count still
        // advances, which is what lets a clip hold run out.
        EXPECT_EQ(m.input_db, m.output_db);
        EXPECT_EQ(m.output_db, m.output_peak_db);
        EXPECT_EQ(m.gain_reduction_db, 0.0f);
        EXPECT_EQ(m.gate_reduction, 0.0f);
        EXPECT_EQ(chain.frames_processed(), 3000u);
    }
}

// One block of constant level through a chain with nothing enabled and the limiter off.
void push_block(PreparedChain& chain, float value, std::size_t n = 480) {
    std::vector<float> l(n, value), r(n, value);
    chain.process(l, r);
}

TEST(PreparedChain, ClipHoldWithTheLimiterOff) {
    PreparedChain chain(48000, no_limiter(silent_rack()));
    push_block(chain, 0.98f);
    EXPECT_FALSE(chain.meters()->clone().clip);
    push_block(chain, 0.99f);  // ends at frame 960: held until frame 960 + 72000
    EXPECT_TRUE(chain.meters()->clone().clip);
    for (int i = 0; i < 149; ++i) push_block(chain, 0.0f);  // frame 72480
    EXPECT_TRUE(chain.meters()->clone().clip);
    push_block(chain, 0.0f, 479);  // frame 72959
    EXPECT_TRUE(chain.meters()->clone().clip);
    // The flag falls as soon as the count reaches the end of the hold: 960 + 149 x 480 = 72480,
    // then 479 and 1 more make exactly 72960.
    push_block(chain, 0.0f, 1);  // frame 72960
    EXPECT_FALSE(chain.meters()->clone().clip);
}

TEST(PreparedChain, ClipHoldRunsDownWhileBypassedAndLimited) {
    RackState rack = no_limiter(silent_rack());
    PreparedChain chain(48000, rack);
    push_block(chain, 1.5f);
    ASSERT_TRUE(chain.meters()->clone().clip);
    rack.master_limiter = true;
    chain.apply_rack(rack);
    // The hold set at frame 480 ends at 72480. This block ends at 48480 and the bypassed one at
    // exactly 72480. Had the limited block started a hold of its own, it would last until 120480
    // and the final check would fail.
    push_block(chain, 1.5f, 48000);  // limited: sets no new hold
    EXPECT_TRUE(chain.meters()->clone().clip);
    rack.bypass = true;
    chain.apply_rack(rack);
    push_block(chain, 0.0f, 24000);  // 0.5 s later the 1.5 s hold has run out
    EXPECT_FALSE(chain.meters()->clone().clip);
}

// The entry takes frames four at a time: every kind of sample, in every lane and in the frames
// left over past the last group of four, must give the one-frame rule's mono input and meter.
TEST(PreparedChain, EntryOfAwkwardSamplesMatchesTheOneFrameRuleInEveryLane) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> kinds = {0.25f,    -0.0f,     0.0f,     nan,    kInf,   -kInf, 3.0e38f, -3.0e38f,
                                      65536.0f, -65536.5f, 70000.0f, 1e-40f, -0.75f, 2.0f,  -1.5f};
    const auto clamp_input = [](float v) { return std::isfinite(v) ? std::clamp(v, -65536.0f, 65536.0f) : 0.0f; };
    // 4 frames are one full group, 7 leave three over, 37 leave one and 256 leave none. As 15
    // kinds and 4 lanes share no factor, each kind has met each lane on the left after 60 frames.
    for (std::size_t frames : {4u, 7u, 37u, 256u}) {
        for (std::size_t shift = 0; shift < 5; ++shift) {
            std::vector<float> l(frames), r(frames);
            for (std::size_t i = 0; i < frames; ++i) {
                l[i] = kinds[(i + shift) % kinds.size()];
                r[i] = kinds[(3 * i + 2 * shift + 1) % kinds.size()];
            }
            float peak = 0.0f;
            std::vector<float> expected(frames);
            for (std::size_t i = 0; i < frames; ++i) {
                // The meter takes the samples before they are limited. With shift 0, frame 7 holds
                // -3.0e38 on both sides: the sum overflows, while halving first gives a finite
                // -3.0e38. Infinities of opposite sign still give NaN, which is left out of the
                // peak.
                const float sum = (l[i] + r[i]) * 0.5f;
                const float half = std::isfinite(sum) ? sum : l[i] * 0.5f + r[i] * 0.5f;
                if (!std::isnan(half)) peak = std::max(peak, std::fabs(half));
                // The audio takes the limited samples: 70000 enters as 65536 and a non-finite
                // sample as 0, so the other channel still contributes its half.
                const float mono = (clamp_input(l[i]) + clamp_input(r[i])) * 0.5f;
                expected[i] = std::isfinite(mono) ? mono : 0.0f;
            }
            const float expected_db = peak > 0.0f && std::isfinite(peak)
                                          ? std::min(std::max(20.0f * std::log10(peak), -60.0f), 12.0f)
                                          : -60.0f;

            PreparedChain chain(48000, no_limiter(silent_rack()));
            chain.process(l, r);
            for (std::size_t i = 0; i < frames; ++i) {
                // Bits are compared because -0.0 equals 0.0 as a float, which would hide a lost
                // sign.
                ASSERT_EQ(std::bit_cast<std::uint32_t>(l[i]), std::bit_cast<std::uint32_t>(expected[i]))
                    << frames << " " << shift << " " << i;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(r[i]), std::bit_cast<std::uint32_t>(expected[i]));
            }
            EXPECT_EQ(chain.meters()->clone().input_db, expected_db) << frames << " " << shift;
        }
    }
}

TEST(PreparedChain, InfiniteSamplesMeterMinus60) {
    PreparedChain chain(48000, no_limiter(silent_rack()));
    std::vector<float> l(256, 0.5f), r(256, 0.5f);
    // One frame with infinity on both sides sends the meter for the whole block to -60, though the
    // other frames hold 0.5. In the audio that frame enters as 0, so it does not count as a clip.
    l[10] = kInf;
    r[10] = kInf;
    chain.process(l, r);
    const ChainMeterValues m = chain.meters()->clone();
    EXPECT_EQ(m.input_db, -60.0f);
    EXPECT_FALSE(m.clip);
}

TEST(PreparedChain, NonFiniteInputNeverReachesTheModules) {
    PreparedChain chain(48000, RackState::make_default());
    std::vector<float> l = noise(1024, 0.3f, 7), r = l;
    l[5] = std::numeric_limits<float>::quiet_NaN();
    r[7] = kInf;
    l[9] = -kInf;
    r[9] = kInf;
    chain.process(l, r);
    // A bad value caught in filter or delay state could surface much later, so twenty more blocks
    // are watched. The last check asks for an audible level, since silence would be finite too.
    for (int block = 0; block < 20; ++block) {
        auto bl = noise(1024, 0.3f, 8 + block), br = bl;
        chain.process(bl, br);
        for (std::size_t i = 0; i < bl.size(); ++i) {
            ASSERT_TRUE(std::isfinite(bl[i]) && std::isfinite(br[i])) << block << " " << i;
        }
    }
    EXPECT_GT(chain.meters()->clone().output_db, -40.0f);
}

// A NaN is passed over, because std::max keeps p when the comparison with NaN is false, so
// all_finite has to be checked as well. An empty vector gives 0.
float peak_abs(const std::vector<float>& v) {
    float p = 0;
    for (float x : v) p = std::max(p, std::fabs(x));
    return p;
}

bool all_finite(const std::vector<float>& v) {
    return std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
}

// Twenty blocks of a huge but finite input (3.0e38 passes the finite check) overflow filter,
// side-chain and delay state. Once the input is clean again the chain must play within a block,
// whichever modules are on, without allocating on the way.
TEST(PreparedChain, HugeFiniteInputNeverSilencesTheChainForGood) {
    struct Case {
        std::string name;
        RackState rack;
    };
    std::vector<Case> cases;
    for (std::uint8_t k = 0; k < 16; ++k) {
        const auto kind = static_cast<ModuleKind>(k);
        cases.push_back({"kind " + std::to_string(k), rack_with_only({kind})});
        // The second variant leaves out the master limiter, which could otherwise mask what a
        // module lets through.
        cases.push_back({"kind " + std::to_string(k) + " unlimited", no_limiter(rack_with_only({kind}))});
    }
    cases.push_back({"default rig", RackState::make_default()});
    cases.push_back({"default rig unlimited", no_limiter(RackState::make_default())});

    constexpr std::size_t kBlocks = 8;
    std::vector<std::vector<float>> clean;
    for (unsigned b = 0; b < kBlocks; ++b) clean.push_back(noise(1024, 0.3f, 100 + b));
    for (const Case& c : cases) {
        // What a chain that never saw the huge input plays.
        PreparedChain fresh(48000, c.rack);
        std::vector<std::vector<float>> expected = clean, expected_r = clean;
        for (std::size_t b = 0; b < kBlocks; ++b) fresh.process(expected[b], expected_r[b]);

        PreparedChain chain(48000, c.rack);
        std::vector<std::vector<float>> huge_l(20, std::vector<float>(1024, 3.0e38f)), huge_r = huge_l;
        // The right channel is negated in the odd blocks, so the average of the two switches
        // between a huge value and zero from block to block.
        for (std::size_t b = 1; b < huge_r.size(); b += 2) std::fill(huge_r[b].begin(), huge_r[b].end(), -3.0e38f);
        std::vector<std::vector<float>> got_l = clean, got_r = clean;
        {
            testkit::ThreadAllocCounter counter;
            for (std::size_t b = 0; b < huge_l.size(); ++b) chain.process(huge_l[b], huge_r[b]);
            for (std::size_t b = 0; b < kBlocks; ++b) chain.process(got_l[b], got_r[b]);
            EXPECT_TRUE(counter.stats().clean()) << c.name;
        }
        for (std::size_t b = 0; b < huge_l.size(); ++b) {
            EXPECT_TRUE(all_finite(huge_l[b]) && all_finite(huge_r[b])) << c.name << " huge block " << b;
        }
        for (std::size_t b = 0; b < kBlocks; ++b) {
            EXPECT_TRUE(all_finite(got_l[b]) && all_finite(got_r[b])) << c.name << " clean block " << b;
            if (b == 0) continue;  // a module reset in this block may still show it
            // Playing means within 20 dB of the fresh chain, which leaves room for the state modules
            // rightly keep (a compressor's or limiter's release, an LFO's phase, saturated echoes),
            // with no stored huge value coming back.
            EXPECT_GT(peak_abs(got_l[b]), 0.1f * peak_abs(expected[b])) << c.name << " clean block " << b;
            EXPECT_LT(peak_abs(got_l[b]), 4.0f) << c.name << " clean block " << b;
        }
    }
}

// A cabinet response far too loud overflows on the largest input: the cabinet is reset and its
// block dropped, so the output stays finite and, once the input is quiet enough again, the chain
// plays exactly as one that never overflowed.
TEST(PreparedChain, ModuleThatOverflowsIsResetAndItsBlockDropped) {
    RackState rack = no_limiter(rack_with_only({ModuleKind::Cab}));
    rack.module(ModuleKind::Cab).values[6] = 7.0f;  // the custom response
    // The entry limits the input to 65536, and 65536 x 1.0e35 is past float's largest value of
    // about 3.4e38. The quiet blocks at 1.0e-36 give terms of up to 0.1 with the same response, so
    // they come out at an ordinary level.
    const auto ir = std::make_shared<const CabinetIr>(CabinetIr{std::vector<float>(64, 1.0e35f), "hot"});
    PreparedChain fresh(48000, rack), chain(48000, rack);
    fresh.set_custom_ir(ir);
    chain.set_custom_ir(ir);

    std::vector<std::vector<float>> clean, expected;
    for (unsigned b = 0; b < 4; ++b) clean.push_back(noise(1024, 1.0e-36f, 200 + b));
    expected = clean;
    for (auto& block : expected) {
        std::vector<float> r = block;
        fresh.process(block, r);
    }
    ASSERT_TRUE(all_finite(expected.back()));
    ASSERT_GT(peak_abs(expected.back()), 0.1f);

    std::vector<float> hl(1024, 1.0e6f), hr(1024, 1.0e6f);
    std::vector<std::vector<float>> got = clean, got_r = clean;
    {
        testkit::ThreadAllocCounter counter;
        chain.process(hl, hr);
        for (std::size_t b = 0; b < got.size(); ++b) chain.process(got[b], got_r[b]);
        EXPECT_TRUE(counter.stats().clean());
    }
    EXPECT_EQ(hl, std::vector<float>(1024, 0.0f));
    EXPECT_EQ(hr, std::vector<float>(1024, 0.0f));
    // Exact equality, because a cabinet that was reset has to stand where the fresh one started.
    for (std::size_t b = 0; b < got.size(); ++b) EXPECT_EQ(got[b], expected[b]) << b;
}

TEST(PreparedChain, LimiterCeilingFollowsTheFlagHistory) {
    RackState rack = silent_rack();
    PreparedChain chain(48000, rack);
    auto l = noise(4800, 3.0f, 9), r = l;
    chain.process(l, r);
    // The upper bound checks the ceiling, and the lower one that the limiter was really driven up
    // to it.
    EXPECT_LE(peak_abs(l), 0.95f);
    EXPECT_GT(peak_abs(l), 0.94f);
    EXPECT_FALSE(chain.meters()->clone().clip);

    rack.master_limiter = false;
    chain.apply_rack(rack);
    l = noise(4800, 3.0f, 10);
    r = l;
    chain.process(l, r);
    EXPECT_GT(peak_abs(l), 2.5f);  // neither limited nor clamped

    // Switching the limiter off and on again brings it back with a ceiling of 0.97, not the 0.95
    // of a chain built with it on.
    rack.master_limiter = true;
    chain.apply_rack(rack);
    EXPECT_FLOAT_EQ(chain.master().ceiling(), 0.97f);
    l = noise(4800, 3.0f, 11);
    r = l;
    chain.process(l, r);
    EXPECT_LE(peak_abs(l), 0.97f);
    EXPECT_GT(peak_abs(l), 0.96f);
}

TEST(PreparedChain, MasterLevelGlidesWithA15msTimeConstant) {
    RackState rack = no_limiter(silent_rack());
    PreparedChain chain(48000, rack);
    rack.master_level_db = -24.0f;
    chain.apply_rack(rack);
    const float target = std::pow(10.0f, -24.0f / 20.0f);
    EXPECT_FLOAT_EQ(chain.gain_target(), target);
    // With an input of 1 the output is the gain itself, so the samples trace the glide. 720 frames
    // are one time constant. The 48000 that follow are more than 66 of them, which brings the gain
    // to its target of about 0.0631.
    std::vector<float> l(720, 1.0f), r(720, 1.0f);  // 15 ms
    chain.process(l, r);
    for (std::size_t i = 1; i < l.size(); ++i) ASSERT_LT(l[i], l[i - 1]);  // never jumps, always falls
    EXPECT_GT(l[0], 0.99f);
    // After one time constant the remaining distance is about 1/e.
    EXPECT_NEAR((l.back() - target) / (1.0f - target), std::exp(-1.0f), 0.01f);
    std::vector<float> l2(48000, 1.0f), r2(48000, 1.0f);
    chain.process(l2, r2);
    EXPECT_NEAR(l2.back(), 0.0631f, 1e-4f);

    PreparedChain fresh(48000, rack);
    EXPECT_FLOAT_EQ(fresh.gain_current(), target);
    rack.master_level_db = 6.0f;
    chain.apply_rack(rack);
    // A reset skips the glide, as a new chain does: the gain stands at once at 10 to the power
    // 0.3, about 1.995.
    chain.reset();
    EXPECT_FLOAT_EQ(chain.gain_current(), std::pow(10.0f, 6.0f / 20.0f));
}

TEST(PreparedChain, OrderBytesAbove15AreSkipped) {
    RackState rack = rack_with_only({ModuleKind::Gate, ModuleKind::Comp});
    rack.chain.length = 4;
    rack.chain.kinds[0] = ModuleKind::Comp;
    rack.chain.kinds[1] = static_cast<ModuleKind>(200);
    // 16 is the first value past the last kind, and 200 is far beyond it. length counts both, so
    // their slots have to be dropped while the compressor stays ahead of the gate.
    rack.chain.kinds[2] = static_cast<ModuleKind>(16);
    rack.chain.kinds[3] = ModuleKind::Gate;
    PreparedChain chain(48000, rack);
    ASSERT_EQ(chain.order().size(), 2u);
    EXPECT_EQ(chain.order()[0], 1);
    EXPECT_EQ(chain.order()[1], 0);
    for (std::uint8_t k = 0; k < 16; ++k) EXPECT_EQ(chain.enabled(k), k <= 1) << int(k);
    auto l = noise(2048, 0.3f, 12), r = l;
    chain.process(l, r);
    EXPECT_GT(chain.meters()->clone().gain_reduction_db, 0.0f);
}

TEST(PreparedChain, ProcessApplyRackAndResetAllocateNothing) {
    RackState rack = RackState::make_default();
    PreparedChain chain(48000, rack);
    auto l = noise(5000, 0.5f, 13), r = noise(5000, 0.5f, 14);
    // The rack is edited before counting starts, so the count covers the chain's own work: a level
    // change, the limiter switching off, a reset and the bypass path.
    rack.master_level_db = -6.0f;
    rack.master_limiter = false;
    testkit::ThreadAllocCounter counter;
    chain.process(l, r);
    chain.apply_rack(rack);
    chain.process(l, r);
    chain.reset();
    chain.host_bypass = true;
    chain.process(l, r);
    (void)chain.meters()->clone();
    EXPECT_TRUE(counter.stats().clean()) << counter.stats().allocations << " allocations, " << counter.stats().frees
                                         << " frees";
}

TEST(PreparedChain, MetersReachAnotherThreadAsAFreshReference) {
    PreparedChain chain(48000, RackState::make_default());
    std::shared_ptr<ChainMeters> m = chain.meters();
    EXPECT_EQ(m.get(), chain.meters().get());
    auto l = noise(1024, 0.5f, 15), r = l;
    chain.process(l, r);
    // m was fetched before the block and still shows its result, since the chain keeps publishing
    // to the same object. Equal channels of noise at 0.5 peak near -6 dB, well above this bound.
    EXPECT_GT(m->clone().input_db, -10.0f);
}

TEST(MasterStage, LimiterReleasesAndClampsToCeiling) {
    MasterStage m(48000.0f, {std::nullopt, 0.5f, 60.0f});
    auto [l, r] = m.process(2.0f, -1.0f);
    EXPECT_FLOAT_EQ(l, 0.5f);
    // The louder channel sets one gain for both: 0.5 / 2 = 0.25, so -1 becomes -0.25. The next,
    // quiet frame lets the gain climb by the release share of the 0.75 still missing from 1.
    EXPECT_FLOAT_EQ(r, -0.25f);
    EXPECT_FLOAT_EQ(m.limiter_gain(), 0.25f);
    std::tie(l, r) = m.process(0.1f, 0.1f);
    EXPECT_FLOAT_EQ(m.limiter_gain(), 0.25f + 0.75f * m.release_coefficient());
    std::tie(l, r) = m.process(std::numeric_limits<float>::quiet_NaN(), kInf);
    EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(r, 0.0f);
    // Unusable settings are replaced: the NaN rate by 48000, the infinite ceiling by 0.95 and the
    // release of -5 by 1 ms. That is 48 frames, a coefficient of about 0.0206.
    MasterStage odd(std::numeric_limits<float>::quiet_NaN(), {std::nullopt, kInf, -5.0f});
    EXPECT_EQ(odd.sample_rate(), 48000.0f);
    EXPECT_FLOAT_EQ(odd.ceiling(), 0.95f);
    EXPECT_FLOAT_EQ(odd.release_coefficient(), 1.0f - std::exp(-1.0f / (1.0f * 48000.0f / 1000.0f)));
}

TEST(MasterStage, CompressorKeepsItsEnvelopeAcrossReconfiguration) {
    MasterStage m(48000.0f, {fx_core::DynamicsParams{-20, 4, 1, 100, 0, 0}, 1.0f, 60.0f});
    for (int i = 0; i < 4800; ++i) m.process(0.9f, -0.9f);
    const float env = m.compressor()->envelope();
    ASSERT_LT(env, -5.0f);
    // New parameters leave the envelope where it was, so the level tracking carries on. Removing
    // the compressor drops its state, and one added afterwards starts from 0.
    m.configure({fx_core::DynamicsParams{-30, 2, 5, 50, 0, 0}, 1.0f, 60.0f});
    EXPECT_EQ(m.compressor()->envelope(), env);
    m.configure({std::nullopt, 1.0f, 60.0f});
    EXPECT_FALSE(m.has_compressor());
    m.configure({fx_core::DynamicsParams{}, 1.0f, 60.0f});
    EXPECT_EQ(m.compressor()->envelope(), 0.0f);
}

TEST(OfflineRender, BlocksOf1024AndInterleaving) {
    std::vector<float> in(2500);
    // The pattern repeats every 100 frames and 1024 is no multiple of that, so a block written to
    // the wrong place would show.
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = 0.001f * static_cast<float>(i % 100);
    const RackState rack = no_limiter(silent_rack());
    const render::StereoRender out = render::render_offline(rack, 48000, in);
    ASSERT_EQ(out.left.size(), 2500u);
    ASSERT_EQ(out.right.size(), 2500u);
    // The same through a chain fed 1024, 1024 and 452 frames by hand.
    PreparedChain chain(48000, rack);
    std::vector<float> l = in, r = in;
    std::size_t at = 0;
    for (std::size_t n : {1024u, 1024u, 452u}) {
        chain.process(std::span<float>(l.data() + at, n), std::span<float>(r.data() + at, n));
        at += n;
    }
    EXPECT_EQ(out.left, l);
    EXPECT_EQ(out.right, r);
    const auto inter = render::interleave_stereo(out);
    ASSERT_EQ(inter.size(), 5000u);
    EXPECT_EQ(inter[2 * 1700], out.left[1700]);
    EXPECT_EQ(inter[2 * 1700 + 1], out.right[1700]);

    const render::StereoRender empty = render::render_offline(rack, 48000, {});
    EXPECT_TRUE(empty.left.empty());
    EXPECT_TRUE(empty.right.empty());
    // Interleaving stops at the shorter side, here after one frame.
    EXPECT_TRUE(render::interleave_stereo(render::StereoRender{{1, 2, 3}, {4}}) == (std::vector<float>{1, 4}));
}

}  // namespace
}  // namespace kestova::backend
