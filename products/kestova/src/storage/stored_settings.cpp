/*
 * Translates between StoredSettings and the JSON text of settings.json. Decoding goes through one
 * function per record, each pairing a field table with a callback that receives the field's index
 * and value; nested records are decoded from inside the outer callback. Encoding writes the same
 * keys by hand, so a changed key must be changed in both places. Values pass through unnormalised;
 * only to_audio_settings adjusts them.
 */
#include "storage/stored_settings.hpp"

#include "json_core/reader.hpp"
#include "json_core/writer.hpp"

namespace kestova::storage {

namespace {

using json_core::Field;
using json_core::FieldRule;
using json_core::Value;

// The position in this table is the index decode_settings switches on, so entries cannot be
// reordered or inserted without changing its cases. The other tables are tied to their decoders in
// the same way.
constexpr Field kSettingsFields[] = {
    {"schemaVersion", FieldRule::Required},
    {"audio", FieldRule::Required},
    {"lastPreset", FieldRule::Optional},
    {"appearance", FieldRule::Defaulted},
};
constexpr Field kAudioFields[] = {
    {"input", FieldRule::Optional},
    {"output", FieldRule::Optional},
    {"sampleRate", FieldRule::Required},
    {"bufferFrames", FieldRule::Required},
};
constexpr Field kVoiceFields[] = {
    {"name", FieldRule::Required},
    {"bank", FieldRule::Optional},
};
constexpr Field kAppearanceFields[] = {
    {"appearance", FieldRule::Optional},
    {"accent", FieldRule::Optional},
};

StoredAudio decode_audio(const Value& v) {
    StoredAudio audio;
    json_core::read_record(v, "StoredAudio", kAudioFields, [&](std::size_t i, const Value& f) {
        switch (i) {
            case 0: audio.input = json_core::read_optional_string(f); break;
            case 1: audio.output = json_core::read_optional_string(f); break;
            case 2: audio.sample_rate = json_core::read_u32(f); break;
            // Index 3, bufferFrames; a fifth table entry would also land here unless given its own
            // case.
            default: audio.buffer_frames = json_core::read_u32(f); break;
        }
    });
    return audio;
}

StoredVoice decode_voice(const Value& v) {
    StoredVoice voice;
    json_core::read_record(v, "StoredVoice", kVoiceFields, [&](std::size_t i, const Value& f) {
        if (i == 0) {
            voice.name = json_core::read_string(f);
        } else {
            voice.bank = json_core::read_optional_string(f);
        }
    });
    return voice;
}

// The last rig is either its name alone or the record; files are written with the record.
std::optional<StoredVoice> decode_last_preset(const Value& v) {
    if (v.is_null()) return std::nullopt;
    // A bare "Clean" becomes the name Clean with no bank, and the next encode writes it as a
    // record.
    if (v.is_string()) return StoredVoice{v.text, std::nullopt};
    try {
        return decode_voice(v);
    } catch (const json_core::DecodeError&) {
        // Replaces the record's own error, so any misfit, whether a wrong type or a bad field,
        // gives this one message at the end of the value.
        json_core::fail_at(v.end, "data did not match any variant of untagged enum Written");
    }
}

StoredAppearance decode_appearance(const Value& v) {
    StoredAppearance a;
    json_core::read_record(v, "StoredAppearance", kAppearanceFields, [&](std::size_t i, const Value& f) {
        if (i == 0) {
            a.appearance = json_core::read_optional_string(f);
        } else {
            a.accent = json_core::read_optional_string(f);
        }
    });
    return a;
}

StoredSettings decode_settings(const Value& v) {
    StoredSettings s;
    json_core::read_record(v, "StoredSettings", kSettingsFields, [&](std::size_t i, const Value& f) {
        switch (i) {
            case 0: s.schema_version = json_core::read_u32(f); break;
            case 1: s.audio = decode_audio(f); break;
            case 2: s.last_preset = decode_last_preset(f); break;
            default: s.appearance = decode_appearance(f); break;
        }
    });
    return s;
}

void write_optional(json_core::Writer& w, const std::optional<std::string>& text) {
    if (text) {
        w.string(*text);
    } else {
        w.null();
    }
}

}  // namespace

AudioSettings StoredAudio::to_audio_settings() const {
    AudioSettings settings{input, output, sample_rate, buffer_frames};
    // Works on the copy, so the stored values keep what the file said.
    settings.normalize();
    return settings;
}

void StoredAudio::assign_from(const AudioSettings& settings) {
    input = settings.input;
    output = settings.output;
    sample_rate = settings.sample_rate;
    buffer_frames = settings.buffer_frames;
}

json_core::Result<std::string> StoredSettings::encode() const {
    json_core::Writer w;
    w.begin_object();
    // Writes the version held in the record, not the constant, so a decoded version survives a
    // round trip.
    w.key("schemaVersion").unsigned_integer(schema_version);
    w.key("audio").begin_object();
    w.key("input");
    write_optional(w, audio.input);
    w.key("output");
    write_optional(w, audio.output);
    w.key("sampleRate").unsigned_integer(audio.sample_rate);
    w.key("bufferFrames").unsigned_integer(audio.buffer_frames);
    w.end_object();
    w.key("lastPreset");
    if (last_preset) {
        w.begin_object();
        w.key("name").string(last_preset->name);
        // An absent bank leaves its key out, while absent device names, appearance and accent are
        // written as null.
        if (last_preset->bank) w.key("bank").string(*last_preset->bank);
        w.end_object();
    } else {
        w.null();
    }
    w.key("appearance").begin_object();
    w.key("appearance");
    write_optional(w, appearance.appearance);
    w.key("accent");
    write_optional(w, appearance.accent);
    w.end_object();
    w.end_object();
    return w.finish();
}

json_core::Result<StoredSettings> StoredSettings::decode(std::string_view bytes) {
    // A DecodeError thrown at any depth of decode_settings is left to decode_text, which returns a
    // Result.
    return json_core::decode_text<StoredSettings>(bytes, decode_settings);
}

}  // namespace kestova::storage
