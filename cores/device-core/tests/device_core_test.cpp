/*
 * Checks the device layer's choices against scripted fake devices: which outputs are listed and in
 * what order, which configuration and buffer size a stream gets, and what text a failure produces.
 * The fake host and devices are plain data that a test fills in, calls on, then changes to set up
 * its next case, so statements within a test depend on their order. The promotion tests instead
 * use real threads, because promotion is remembered per thread, and they share one file-wide call
 * record. The last test runs the sample conversions on boundary values.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <cmath>
#include <limits>
#include <thread>

#include "device_core/choice.hpp"
#include "device_core/convert.hpp"
#include "device_core/fake.hpp"

using namespace device_core;
using fake::FakeDevice;
using fake::FakeHost;

namespace {

// Keeps the listing's order, so one comparison checks sorting, merging and dropping together.
std::vector<std::string> names_of(const std::vector<OutputDeviceEntry>& e) {
    std::vector<std::string> out;
    for (auto& x : e) out.push_back(x.name);
    return out;
}

// The same Speakers object is both in the list and the default, yet must come out once. It leads
// although Headphones precedes it both in the host's list and by name, so only its being the
// default can put it first.
TEST(OutputDevices, DefaultFirstBlankDroppedDuplicatesMerged) {
    FakeHost host;
    auto speakers = FakeDevice::stereo("Speakers");
    host.list = {FakeDevice::stereo("Headphones"), speakers, FakeDevice::stereo("  ")};
    host.default_output = speakers;
    auto r = list_output_devices(host);
    ASSERT_TRUE(r.ok());
    auto& e = r.value();
    EXPECT_EQ(names_of(e), (std::vector<std::string>{"Speakers", "Headphones"}));
    EXPECT_TRUE(e[0].is_default);
    EXPECT_FALSE(e[1].is_default);

    // With no default the order is by name: Alpha is added last and still comes out first. The
    // blank device is still in the list and is dropped again.
    host.default_output = nullptr;
    host.list.push_back(FakeDevice::stereo("Alpha"));
    auto nodef = list_output_devices(host).value();
    EXPECT_EQ(names_of(nodef), (std::vector<std::string>{"Alpha", "Headphones", "Speakers"}));

    host.fail_devices = "broken";
    auto failed = list_output_devices(host);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().to_string(), "audio device error: could not enumerate output devices: broken");
}

// Twelve devices are offered and the message stops after eight. Names sorted byte by byte would
// put Out 10 and Out 11 right after Out 1; the expected text has Out 2 there.
TEST(OutputDevices, NotFoundListsFirstEightNames) {
    FakeHost host;
    for (int i = 0; i < 12; ++i) host.list.push_back(FakeDevice::stereo("Out " + std::to_string(i)));
    auto r = find_output_device(host, std::string("Missing"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text,
              "output device not found: Missing; available output devices: Out 0, Out 1, Out 2, Out 3, Out 4, Out 5, "
              "Out 6, Out 7");

    // A device with input ranges alone does not count as an available output, so the message ends
    // after the missing name instead of adding an empty list. Asking with no name means asking for
    // the default, which has a failure text of its own.
    FakeHost empty;
    auto input_only = std::make_shared<FakeDevice>("Mic");
    input_only->inputs = std::vector<ConfigRange>{ConfigRange{}};
    empty.list = {input_only};
    EXPECT_EQ(find_output_device(empty, std::string("X")).error().text, "output device not found: X");
    EXPECT_EQ(find_output_device(empty, std::nullopt).error().text, "no default output device available");

    // Exact byte match only.
    EXPECT_FALSE(find_output_device(host, std::string("out 3")).ok());
    // Compares pointers: the lookup returns the host's own device object, not an equal one.
    EXPECT_EQ(find_output_device(host, std::string("Out 3")).value(), host.list[3]);
}

TEST(BufferFrames, Table) {
    struct Case {
        std::uint32_t requested;
        std::optional<BufferRange> range;
        std::uint32_t expected;
    };
    // A request of 0 means 512. Without a device range the limits are 16 and 16384, so 8 becomes
    // 16. With a range the request is clamped into it, and the range's ends may come in either
    // order: 64 against {1024, 128} gives 128.
    const Case cases[] = {
        {0, std::nullopt, 512},
        {8, std::nullopt, 16},
        {100000, std::nullopt, 16384},
        {256, BufferRange{480, 480}, 480},
        {256, std::nullopt, 256},
        {256, BufferRange{1024, 128}, 256},
        {64, BufferRange{1024, 128}, 128},
        {4096, BufferRange{128, 1024}, 1024},
    };
    for (const auto& c : cases) EXPECT_EQ(fixed_buffer_frames(c.requested, c.range), c.expected) << c.requested;
}

TEST(OutputConfigChoice, RateFallbackAndFormatPreference) {
    auto d = std::make_shared<FakeDevice>("Card");
    d->default_output = OutputConfig{2, 48000, std::nullopt, SampleFormat::F32};
    d->outputs = std::vector<ConfigRange>{ConfigRange{2, 48000, 48000, std::nullopt, SampleFormat::F32}};
    // No range holds 44100: the default at 48000.
    EXPECT_EQ(choose_output_config(*d, 44100u).value().sample_rate, 48000u);
    // The matching format/channel range wins over an earlier one.
    d->outputs = std::vector<ConfigRange>{ConfigRange{6, 8000, 96000, BufferRange{64, 64}, SampleFormat::I16},
                                          ConfigRange{2, 8000, 96000, BufferRange{32, 2048}, SampleFormat::F32}};
    // The default's two channels and F32 select the second range. The rate comes from the request
    // and the buffer limits from the range, not from the default, which has none.
    auto c = choose_output_config(*d, 44100u).value();
    EXPECT_EQ(c, (OutputConfig{2, 44100, BufferRange{32, 2048}, SampleFormat::F32}));
    // Otherwise the first range that holds the rate.
    d->outputs->pop_back();
    // Here the channels and format change as well: the six-channel I16 range is taken because
    // 44100 lies within it, although it matches nothing else in the default.
    c = choose_output_config(*d, 44100u).value();
    EXPECT_EQ(c, (OutputConfig{6, 44100, BufferRange{64, 64}, SampleFormat::I16}));
    // An unreadable range list keeps the default.
    d->outputs.reset();
    EXPECT_EQ(choose_output_config(*d, 44100u).value().sample_rate, 48000u);
    d->default_output.reset();
    EXPECT_EQ(choose_output_config(*d, 44100u).error().to_string(),
              "audio device error: could not read the default output format: no default format");
}

// Both remaining ranges hold 48000, since the ends are inclusive. Mono F32 therefore beats stereo
// I16 on format alone.
TEST(InputChoice, FormatBeforeChannelsAndRefusal) {
    std::vector<ConfigRange> ranges{ConfigRange{2, 44100, 48000, std::nullopt, SampleFormat::I16},
                                    ConfigRange{1, 48000, 48000, std::nullopt, SampleFormat::F32},
                                    ConfigRange{2, 8000, 96000, std::nullopt, SampleFormat::I8}};
    auto caps = input_capabilities(ranges);
    ASSERT_EQ(caps.size(), 2u);  // i8 is not readable
    auto c = choose_input_config(caps, 48000);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->format, InputSampleFormat::F32);
    EXPECT_EQ(c->channels, 1);
    // Stereo before mono within a format; then the higher minimum rate.
    auto c2 = choose_input_config({{8000, 96000, 1, InputSampleFormat::I16}, {8000, 96000, 2, InputSampleFormat::I16}},
                                  48000);
    EXPECT_EQ(c2->channels, 2);

    // The format and rate would both fit; six channels alone leave nothing to choose.
    auto six = input_capabilities({ConfigRange{6, 8000, 96000, std::nullopt, SampleFormat::F32}});
    EXPECT_FALSE(choose_input_config(six, 48000));
    EXPECT_EQ(no_readable_input_text("Interface", 48000),
              "Interface does not offer a 48000 Hz mono or stereo input this product can read (f32, i16, i32, u16)");
}

TEST(StreamFaults, UnplugAndTable) {
    // Declared before the stream because the error callback holds a reference to it, so it is
    // destroyed after the stream.
    StreamStatus status;
    EXPECT_FALSE(stream_error_text(status));
    auto d = FakeDevice::stereo("Card");
    auto built = d->build_output_stream(
        StreamConfig{}, SampleFormat::F32, [](void*, std::size_t) {},
        [&](const StreamError& e) { record_stream_error(status, e); });
    ASSERT_TRUE(built);
    d->unplug();
    EXPECT_EQ(stream_error_text(status), "audio output device is no longer available");
    // A null text marks a code that must produce no message. Codes without a text of their own,
    // such as 200, fall back to the unknown error.
    const std::pair<std::uint8_t, const char*> table[] = {
        {0, nullptr},
        {2, "audio output backend reported a stream error"},
        {3, "audio output device is consuming samples without a playback clock"},
        {4, nullptr},
        {5, "audio output stream reported an unknown error"},
        {200, "audio output stream reported an unknown error"}};
    for (auto [v, text] : table) {
        status.fault = v;
        auto t = stream_error_text(status);
        EXPECT_EQ(t.has_value(), text != nullptr) << int(v);
        if (text) {
            EXPECT_EQ(*t, text);
        }
    }
    // The detail is independent of the code: the fault is still 200 here, yet there is no detail
    // until one is set.
    EXPECT_FALSE(stream_error_detail(status));
    status.detail = "x";
    EXPECT_EQ(stream_error_detail(status), "x");
}

// File-wide because the service is a plain function pointer and cannot capture. It needs no lock,
// as each recording thread is joined before the next one starts.
std::vector<std::pair<std::uint32_t, std::uint32_t>> g_calls;
bool recording_service(std::uint32_t frames, std::uint32_t rate) {
    g_calls.emplace_back(frames, rate);
    return true;
}

TEST(Promotion, OncePerThreadAndRateFloor) {
    // The record is the file's, so a repeated run starts from an empty one.
    g_calls.clear();
    set_promotion_service(&recording_service);
    // The second call on this thread must not reach the service, so its 128 frames are never
    // recorded. The rate of 0 arrives there as 8000.
    std::thread([] {
        promote_current_thread(256, 0);
        promote_current_thread(128, 48000);
        EXPECT_TRUE(current_thread_promoted());
    }).join();
    std::thread([] { promote_current_thread(64, 44100); }).join();
    // Unhooks the recorder so that promotions in later tests do not add to the record.
    set_promotion_service(nullptr);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0], (std::pair<std::uint32_t, std::uint32_t>{256, 8000}));
    EXPECT_EQ(g_calls[1], (std::pair<std::uint32_t, std::uint32_t>{64, 44100}));
}

// A callback thread its audio server already runs in real time (JACK's, with a real-time server)
// keeps the priority the server gave it.
TEST(Promotion, AThreadAlreadyInRealTimeKeepsItsPriority) {
    // A thread of its own keeps the real-time policy from staying on the thread that runs the
    // other tests.
    std::thread([] {
        sched_param p{};
        p.sched_priority = 3;
        ASSERT_EQ(pthread_setschedparam(pthread_self(), SCHED_RR, &p), 0)
            << "setting a real-time policy needs the right to (root, as in CI)";
        promote_current_thread(64, 48000);
        int policy = SCHED_OTHER;
        sched_param now{};
        ASSERT_EQ(pthread_getschedparam(pthread_self(), &policy, &now), 0);
        EXPECT_EQ(policy, SCHED_RR);
        EXPECT_EQ(now.sched_priority, 3);
        EXPECT_TRUE(current_thread_promoted());
    }).join();
}

TEST(Conversion, AllTenFormats) {
    // Arguments are left, right, channel index and channel count. One channel gets the average,
    // (0.5 + 0.25) / 2 = 0.375, and channel 4 of 6 gets silence. Infinity becomes 0 rather than
    // being clamped to 1 as 1.5 is.
    EXPECT_EQ(output_sample_for_channel(1.5f, 0.0f, 0, 2), 1.0f);
    EXPECT_EQ(output_sample_for_channel(0.5f, 0.25f, 0, 1), 0.375f);
    EXPECT_EQ(output_sample_for_channel(0.5f, 0.25f, 4, 6), 0.0f);
    EXPECT_EQ(output_sample_for_channel(std::nanf(""), 0.0f, 0, 2), 0.0f);
    EXPECT_EQ(output_sample_for_channel(INFINITY, 0.0f, 0, 2), 0.0f);

    EXPECT_EQ(SampleTraits<float>::convert(1.0f), 1.0f);
    EXPECT_EQ(SampleTraits<double>::convert(-0.5f), -0.5);
    EXPECT_EQ(SampleTraits<std::int8_t>::convert(1.0f), 127);
    EXPECT_EQ(SampleTraits<std::int8_t>::convert(-1.0f), -128);
    EXPECT_EQ(SampleTraits<std::int16_t>::convert(1.0f), 32767);
    EXPECT_EQ(SampleTraits<std::int16_t>::convert(-0.00001f), 0);  // truncation toward zero
    // A float cannot hold 2147483647; the nearest value is 2^31, one past the type's range. Full
    // scale therefore has to saturate, and the 64-bit cases below have the same limit.
    EXPECT_EQ(SampleTraits<std::int32_t>::convert(1.0f), 2147483647);
    EXPECT_EQ(SampleTraits<std::int32_t>::convert(-1.0f), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(SampleTraits<std::int64_t>::convert(1.0f), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(SampleTraits<std::int64_t>::convert(0.5f), std::int64_t{1} << 62);
    EXPECT_EQ(SampleTraits<std::uint8_t>::convert(1.0f), 255);
    EXPECT_EQ(SampleTraits<std::uint8_t>::convert(0.0f), 128);
    EXPECT_EQ(SampleTraits<std::uint16_t>::convert(-1.0f), 0);
    EXPECT_EQ(SampleTraits<std::uint16_t>::convert(0.0f), 32768);
    EXPECT_EQ(SampleTraits<std::uint32_t>::convert(1.0f), 4294967295u);
    EXPECT_EQ(SampleTraits<std::uint64_t>::convert(-1.0f), 0u);
    EXPECT_EQ(SampleTraits<std::uint64_t>::convert(1.0f), std::numeric_limits<std::uint64_t>::max());
    // Unsigned formats rest at their midpoint, 2^15 here, so a buffer filled with zeros would be
    // full negative scale rather than silence.
    EXPECT_EQ(SampleTraits<std::uint16_t>::silence, 32768);
    EXPECT_EQ(SampleTraits<std::uint64_t>::silence, 9223372036854775808ull);
    // Round trip from format to sample type and back, which catches a format dispatched to the
    // wrong type. It relies on the enum's values running from 0 without gaps; the pointer carries
    // only the type and is not dereferenced.
    for (std::size_t i = 0; i < kSampleFormatCount; ++i) {
        const auto f = static_cast<SampleFormat>(i);
        EXPECT_EQ(visit_format(f, [](auto* p) { return SampleTraits<std::remove_pointer_t<decltype(p)>>::format; }), f);
    }
}

}  // namespace
