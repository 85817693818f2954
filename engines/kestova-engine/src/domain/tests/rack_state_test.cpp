/*
 * Checks the rack state: its defaults, the edits on controls and chain, and the repair done by
 * sanitize(). Most tests start from the default rig, apply one edit and compare the return value,
 * the chain and the flags, often against a copy taken before an edit that must be refused. Edits
 * through the methods keep the state valid, whereas direct writes to fields need sanitize()
 * afterwards. The random test at the end mixes both kinds and checks the same invariants after
 * every step.
 */
#include "domain/rack_state.hpp"

#include <gtest/gtest.h>

#include "rack_compare.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <stdexcept>
#include <vector>

namespace kestova::domain {
namespace {

using K = ModuleKind;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Copies only the entries within the chain's length, so leftovers behind it do not take part in
// comparisons.
std::vector<K> chain_of(const RackState& r) {
    const auto s = r.chain.as_slice();
    return {s.begin(), s.end()};
}

std::vector<K> all_kinds() { return {ALL_MODULE_KINDS.begin(), ALL_MODULE_KINDS.end()}; }

TEST(RackState, DefaultRig) {
    const RackState r = RackState::make_default();
    EXPECT_EQ(r, RackState());
    EXPECT_EQ(r.master_level_db, 0.0f);
    EXPECT_EQ(r.tempo_bpm, 120.0f);
    EXPECT_TRUE(r.master_limiter);
    EXPECT_FALSE(r.bypass);
    EXPECT_EQ(chain_of(r), all_kinds());
    // All sixteen kinds are in the chain, yet six count as active: the count depends on the
    // enabled flags too.
    EXPECT_EQ(r.active_module_count(), 6u);
    for (const ModuleDescriptor& d : MODULE_CATALOGUE) {
        const ModuleSettings& m = r.module(d.kind);
        EXPECT_EQ(m.enabled, d.on_by_default) << d.id;
        for (std::size_t i = 0; i < MAX_MODULE_CONTROLS; ++i) {
            const float want = i < d.controls.size() ? d.controls[i].default_value : 0.0f;
            EXPECT_EQ(m.values[i], want) << d.id << " slot " << i;
        }
    }
    RackState s = r;
    s.sanitize();
    EXPECT_TRUE(same_rack(s, r)) << "sanitize changed the default rig";
}

// The first occurrence of a kind stays and later ones go, with the order otherwise kept. An empty
// chain stays empty and is not refilled with the default.
TEST(RackState, SanitizeChain) {
    struct Case {
        std::vector<K> in;
        std::vector<K> out;
    } cases[] = {
        {{K::Boost, K::Amp, K::Boost, K::Gate, K::Amp}, {K::Boost, K::Amp, K::Gate}},
        {{}, {}},
        {{K::Limiter}, {K::Limiter}},
    };
    for (const Case& c : cases) {
        RackState r;
        // Length and entries are written directly because ChainOrder::from_kinds would drop the
        // repeats before sanitize() could see them.
        r.chain.length = static_cast<std::uint8_t>(c.in.size());
        for (std::size_t i = 0; i < c.in.size(); ++i) r.chain.kinds[i] = c.in[i];
        r.sanitize();
        EXPECT_EQ(chain_of(r), c.out);
        EXPECT_EQ(r.chain.length, c.out.size());
    }
    // A length beyond 16 is read as 16.
    RackState r;
    // The array behind the length still holds the sixteen default entries, so capping 200 to 16
    // gives back the full chain.
    r.chain.length = 200;
    r.sanitize();
    EXPECT_EQ(chain_of(r), all_kinds());
}

// Finite values are clamped to the range: level 20 becomes 12 and tempo 10 becomes 40. Non-finite
// ones fall back to the default instead of the nearest limit, so a level of minus infinity gives
// 0, not -24.
TEST(RackState, SanitizeValues) {
    struct Case {
        float level, tempo, level_out, tempo_out;
    } cases[] = {
        {kNaN, 120.0f, 0.0f, 120.0f}, {20.0f, 120.0f, 12.0f, 120.0f}, {-30.0f, kInf, -24.0f, 120.0f},
        {-kInf, 10.0f, 0.0f, 40.0f},  {3.5f, 999.0f, 3.5f, 260.0f},   {0.0f, kNaN, 0.0f, 120.0f},
    };
    for (const Case& c : cases) {
        RackState r;
        r.master_level_db = c.level;
        r.tempo_bpm = c.tempo;
        r.sanitize();
        EXPECT_EQ(r.master_level_db, c.level_out);
        EXPECT_EQ(r.tempo_bpm, c.tempo_out);
    }
    // The model is a stepped control. 7.6 ends at the top choice 7, and 2.5 becomes 3, which rules
    // out both truncation and rounding halves to even.
    struct ControlCase {
        float in, out;
    } model_cases[] = {{7.6f, 7.0f}, {-3.0f, 0.0f}, {kNaN, 0.0f}, {2.5f, 3.0f}};
    for (const ControlCase& c : model_cases) {
        RackState r;
        r.module(K::Amp).values[9] = c.in;   // amp model
        r.module(K::Amp).values[0] = 42.0f;  // amp gain 0..10
        r.module(K::Amp).enabled = false;
        r.module(K::Gate).values[7] = 123.0f;  // a spare slot is left alone
        r.master_limiter = false;
        r.bypass = true;
        r.sanitize();
        EXPECT_EQ(r.control(K::Amp, "model"), c.out) << c.in;
        EXPECT_EQ(r.control(K::Amp, "gain"), 10.0f);
        EXPECT_FALSE(r.module(K::Amp).enabled);
        EXPECT_EQ(r.module(K::Gate).values[7], 123.0f);
        EXPECT_FALSE(r.master_limiter);
        EXPECT_TRUE(r.bypass);
    }
}

TEST(RackState, ControlsByIdentifier) {
    RackState r;
    // The result tells whether the control exists, not whether the value was stored as given: 2.4
    // is rounded to 2 and NaN is replaced by 0, and both calls return true.
    EXPECT_TRUE(r.set_control(K::Gate, "mode", 2.4f));
    EXPECT_EQ(r.control(K::Gate, "mode"), 2.0f);
    EXPECT_TRUE(r.set_control(K::Gate, "mode", kNaN));
    EXPECT_EQ(r.control(K::Gate, "mode"), 0.0f);
    EXPECT_TRUE(r.set_control(K::Gate, "threshold", -500.0f));
    EXPECT_EQ(r.control(K::Gate, "threshold"), -80.0f);

    const RackState before = r;
    EXPECT_FALSE(r.set_control(K::Gate, "mix", 0.5f));
    // Identifiers are matched with their exact case.
    EXPECT_FALSE(r.set_control(K::Gate, "Mode", 1.0f));
    EXPECT_FALSE(r.set_control_at(K::Gate, 6, 1.0f));  // the gate has six controls
    EXPECT_EQ(r, before);

    EXPECT_TRUE(r.set_control_at(K::Amp, 9, 5.2f));
    EXPECT_EQ(r.control(K::Amp, "model"), 5.0f);
    EXPECT_FALSE(r.module(K::Pitch).enabled);
    EXPECT_TRUE(r.set_control(K::Pitch, "mix", 0.5f));
    EXPECT_FALSE(r.module(K::Pitch).enabled) << "set_control must not switch the module on";

    // Reading an undeclared control throws, unlike writing one, which returns false.
    try {
        (void)r.control(K::Gate, "mix");
        ADD_FAILURE() << "no error for an undeclared control";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "gate declares no control mix");
    }
}

TEST(RackState, ResetModuleKeepsFlagAndChain) {
    RackState r;
    r.set_control(K::Cab, "high_cut", 3300.0f);
    r.set_control(K::Cab, "model", 7.0f);
    r.module(K::Cab).enabled = false;
    // The cab is moved away from its default place first; otherwise a reset that also restored the
    // order would go unnoticed.
    r.move_module(K::Cab, 0);
    const ChainOrder chain = r.chain;
    r.reset_module(K::Cab);
    EXPECT_EQ(r.module(K::Cab).values, RackState().module(K::Cab).values);
    EXPECT_FALSE(r.module(K::Cab).enabled);
    EXPECT_EQ(r.chain, chain);
}

TEST(RackState, AddAndRemove) {
    RackState r;
    EXPECT_FALSE(r.module(K::Delay).enabled);
    // The result reports a change of the chain, so it is false here although the call switches the
    // module on.
    EXPECT_FALSE(r.add_module(K::Delay));  // already in the chain: only enabled
    EXPECT_TRUE(r.module(K::Delay).enabled);
    EXPECT_EQ(chain_of(r), all_kinds());

    EXPECT_TRUE(r.remove_module(K::Delay));
    EXPECT_FALSE(r.module(K::Delay).enabled);
    EXPECT_EQ(r.chain.len(), 15u);
    EXPECT_FALSE(r.chain.contains(K::Delay));
    EXPECT_EQ(r.chain.kinds[13], K::Reverb);  // later entries moved up

    EXPECT_TRUE(r.add_module(K::Delay));
    // A kind that is added again goes to the end, slot 15, not back to its former slot 13.
    EXPECT_EQ(r.chain.position(K::Delay), 15u);
    EXPECT_TRUE(r.module(K::Delay).enabled);

    // Removing an absent kind leaves its flag alone.
    RackState s;
    s.remove_module(K::Gate);
    s.module(K::Gate).enabled = true;
    const RackState before = s;
    EXPECT_FALSE(s.remove_module(K::Gate));
    EXPECT_EQ(s, before);

    // A full chain (sixteen entries, here an unsanitised one with a repeat) refuses an append.
    RackState full;
    full.chain.kinds[7] = K::Gate;  // eq is now absent
    // With the flag off beforehand, the comparison below also catches an add that enables the
    // module before refusing.
    full.module(K::Eq).enabled = false;
    const RackState before_full = full;
    EXPECT_FALSE(full.add_module(K::Eq));
    EXPECT_EQ(full, before_full);
}

// The target is the index after the move and is capped at the last entry, so 40 and 15 both put
// the gate last. Moving the reverb from 14 to 2 shifts the entries from pitch to delay back by
// one. A move that ends where it began returns false.
TEST(RackState, MoveModule) {
    struct Case {
        K kind;
        std::size_t to;
        bool changed;
        std::vector<K> chain;
    };
    std::vector<K> gate_last = all_kinds();
    gate_last.erase(gate_last.begin());
    gate_last.push_back(K::Gate);
    std::vector<K> reverb_at_2 = {K::Gate, K::Comp, K::Reverb,  K::Pitch,  K::Boost,  K::Drive,   K::Amp,   K::Capture,
                                  K::Eq,   K::Cab,  K::Exciter, K::Chorus, K::Phaser, K::Tremolo, K::Delay, K::Limiter};
    const Case cases[] = {
        {K::Gate, 40, true, gate_last},    {K::Gate, 15, true, gate_last},      {K::Gate, 0, false, all_kinds()},
        {K::Reverb, 2, true, reverb_at_2}, {K::Reverb, 14, false, all_kinds()},
    };
    for (const Case& c : cases) {
        RackState r;
        EXPECT_EQ(r.move_module(c.kind, c.to), c.changed) << module_kind_id(c.kind) << " to " << c.to;
        EXPECT_EQ(chain_of(r), c.chain) << module_kind_id(c.kind) << " to " << c.to;
    }
    RackState r;
    r.remove_module(K::Eq);
    const RackState before = r;
    EXPECT_FALSE(r.move_module(K::Eq, 3));
    EXPECT_EQ(r, before);
}

TEST(RackState, SwapModules) {
    RackState r;
    EXPECT_FALSE(r.swap_modules(K::Amp, K::Amp));
    EXPECT_TRUE(r.swap_modules(K::Gate, K::Limiter));
    EXPECT_EQ(r.chain.kinds[0], K::Limiter);
    EXPECT_EQ(r.chain.kinds[15], K::Gate);
    // Only positions are exchanged; each enabled flag stays with its kind.
    EXPECT_TRUE(r.module(K::Gate).enabled);
    EXPECT_FALSE(r.module(K::Pitch).enabled);
    r.remove_module(K::Pitch);
    const RackState before = r;
    // Either argument being absent refuses the whole swap, so no half-done exchange can remain.
    EXPECT_FALSE(r.swap_modules(K::Pitch, K::Amp));
    EXPECT_FALSE(r.swap_modules(K::Amp, K::Pitch));
    EXPECT_EQ(r, before);
}

TEST(ChainOrder, Functions) {
    RackState r;
    EXPECT_TRUE(r.chain.absent_kinds().empty());
    r.remove_module(K::Eq);
    r.remove_module(K::Comp);
    // The absent kinds come in catalogue order, not in order of removal: eq was removed first but
    // is listed after comp.
    EXPECT_EQ(r.chain.absent_kinds(), (std::vector<K>{K::Comp, K::Eq}));

    const ChainOrder c = ChainOrder::from_kinds({K::Drive, K::Drive, K::Comp, K::Drive});
    EXPECT_EQ(c.len(), 2u);
    EXPECT_EQ(c.kinds[0], K::Drive);
    EXPECT_EQ(c.kinds[1], K::Comp);
    EXPECT_EQ(ChainOrder::from_kinds(std::vector<K>{}).len(), 0u);

    // Sixteen kept at most, even from a longer list with repeats.
    std::vector<K> many = all_kinds();
    many.insert(many.end(), ALL_MODULE_KINDS.begin(), ALL_MODULE_KINDS.end());
    EXPECT_EQ(ChainOrder::from_kinds(many), ChainOrder::full());

    // Equality ignores entries beyond the length.
    ChainOrder a = c;
    ChainOrder b = c;
    // With a length of 2, slot 5 is unused, so different kinds there must not matter.
    a.kinds[5] = K::Limiter;
    b.kinds[5] = K::Gate;
    EXPECT_TRUE(a.eq(b));
    EXPECT_EQ(a, b);
    b.length = 3;
    EXPECT_FALSE(a.eq(b));
    ChainOrder over = ChainOrder::full();
    over.length = 99;
    // len() and eq() cap the length themselves, so they also work on a chain that has not been
    // sanitised.
    EXPECT_EQ(over.len(), 16u);
    EXPECT_TRUE(over.eq(ChainOrder::full()));
}

TEST(RigBank, Tags) {
    EXPECT_EQ(rig_bank_from_tag("factory"), RigBank::Factory);
    EXPECT_EQ(rig_bank_from_tag("user"), RigBank::User);
    // Tags must match exactly: other case, a trailing space or a missing letter gives no bank.
    for (const char* bad : {"User", "FACTORY", "user ", "", "factor"}) {
        EXPECT_FALSE(rig_bank_from_tag(bad).has_value()) << bad;
    }
    EXPECT_EQ(rig_bank_tag(RigBank::Factory), "factory");
    EXPECT_EQ(rig_bank_tag(RigBank::User), "user");
}

TEST(Display, BulletLine) {
    // Empty text stays empty even with the bullet requested, so no lone bullet is shown.
    EXPECT_EQ(display::bullet_line("", true), "");
    EXPECT_EQ(display::bullet_line("", false), "");
    EXPECT_EQ(display::bullet_line("Lead", true), "\u2022 Lead");
    EXPECT_EQ(display::bullet_line("Lead", false), "Lead");
}

void expect_invariants(const RackState& r, int step) {
    SCOPED_TRACE(step);
    const auto chain = r.chain.as_slice();
    // A failed ASSERT leaves only this helper, not the calling test, which is why the caller
    // checks HasFailure().
    ASSERT_LE(r.chain.length, 16);
    EXPECT_EQ(std::set<K>(chain.begin(), chain.end()).size(), chain.size()) << "repeated kind";
    for (const ModuleDescriptor& d : MODULE_CATALOGUE) {
        for (std::size_t i = 0; i < d.controls.size(); ++i) {
            const float v = r.module(d.kind).values[i];
            // A stored value must be a fixed point of its control's clamp. NaN fails as well,
            // since it never equals itself.
            EXPECT_EQ(d.controls[i].clamp(v), v) << d.id << "." << d.controls[i].id;
        }
        for (std::size_t i = d.controls.size(); i < MAX_MODULE_CONTROLS; ++i) {
            EXPECT_EQ(r.module(d.kind).values[i], 0.0f) << "spare slot written";
        }
    }
    EXPECT_TRUE(std::isfinite(r.master_level_db));
    EXPECT_TRUE(std::isfinite(r.tempo_bpm));
    // The random run can switch on kinds that are not in the chain, and those must not push the
    // count above the chain's length.
    EXPECT_LE(r.active_module_count(), chain.size());
    RackState again = r;
    again.sanitize();
    EXPECT_EQ(again, r) << "a sanitised state changed under sanitize";
}

// Random edit sequences, with hostile values, never break the rack's invariants.
TEST(RackState, RandomEditsKeepInvariants) {
    // The fixed seed repeats the same edits on every run, so a reported step can be reproduced.
    std::mt19937 rng(20261215);
    const float nasty[] = {kNaN, kInf, -kInf, 1e30f, -1e30f, -0.0f, 0.5f, 2.5f, 7.6f, -3.0f};
    auto kind = [&] { return static_cast<K>(rng() % 16); };
    for (int run = 0; run < 40; ++run) {
        RackState r;
        for (int step = 0; step < 300; ++step) {
            const K k = kind();
            switch (rng() % 8) {
                case 0: r.add_module(k); break;
                case 1: r.remove_module(k); break;
                // Targets 16 to 19 lie past the end and exercise the capping.
                case 2: r.move_module(k, rng() % 20); break;
                case 3: r.swap_modules(k, kind()); break;
                case 4: r.reset_module(k); break;
                case 5: {
                    const auto& d = MODULE_CATALOGUE[k];
                    const float v = (rng() % 3 == 0) ? nasty[rng() % std::size(nasty)]
                                                     : std::uniform_real_distribution<float>(-2000, 13000)(rng);
                    // The index may exceed the module's controls, as 6 to 11 do for the gate; such
                    // a write must be refused and leave the spare slots at zero.
                    r.set_control_at(k, rng() % 12, v);
                    r.set_control(k, d.controls[rng() % d.controls.size()].id, v);
                    break;
                }
                case 6: {
                    // An outside writer (a preset or host) pokes raw values; sanitize repairs them.
                    r.master_level_db = nasty[rng() % std::size(nasty)];
                    r.tempo_bpm = nasty[rng() % std::size(nasty)];
                    r.chain.kinds[rng() % 16] = kind();
                    // The poked kind may repeat one already in the chain, so the repair has to run
                    // before the invariants are checked.
                    r.sanitize();
                    break;
                }
                default: r.module(k).enabled = !r.module(k).enabled; break;
            }
            expect_invariants(r, step);
            // Stops at the first broken step; the later ones, out of 12000, would mostly repeat
            // the same failure.
            if (HasFailure()) return;
        }
    }
}

}  // namespace
}  // namespace kestova::domain
