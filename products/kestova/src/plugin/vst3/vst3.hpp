#pragma once
// The VST3 interface declarations the plug-in is written against: the packaged C rendering of the
// published interfaces, plus the few declarations it lacks, and the plug-in's own identity.

#include <travesty/audio_processor.h>
#include <travesty/base.h>
#include <travesty/bstream.h>
#include <travesty/component.h>
#include <travesty/edit_controller.h>
#include <travesty/factory.h>
#include <travesty/unit.h>
#include <travesty/view.h>

#include <cstdint>

#include "kestova/version.hpp"

// IProgramListData: program data of a program list, read and written through a stream.
struct v3_program_list_data {
    v3_result(V3_API* program_data_supported)(void* self, int32_t list_id);
    v3_result(V3_API* get_program_data)(void* self, int32_t list_id, int32_t program_index, struct v3_bstream** data);
    v3_result(V3_API* set_program_data)(void* self, int32_t list_id, int32_t program_index, struct v3_bstream** data);
};

static constexpr const v3_tuid v3_program_list_data_iid = V3_ID(0x8683B01F, 0x7B354F70, 0xA2651DEC, 0x353AF4FF);

namespace kestova::plugin::vst3 {

// The class id {4B657374-6F76-6152-6967-467845666674}: the bytes "KestovaRigFxEfft" as they stand.
inline constexpr v3_tuid kClassId = V3_ID(0x4B657374, 0x6F766152, 0x69674678, 0x45666674);

inline constexpr v3_speaker_arrangement kSpeakerMono = V3_SPEAKER_M;
inline constexpr v3_speaker_arrangement kSpeakerStereo = V3_SPEAKER_L | V3_SPEAKER_R;

inline constexpr const char* kClassName = "Kestova";
inline constexpr const char* kCategory = "Audio Module Class";
inline constexpr const char* kSubCategories = "Fx|Distortion";
inline constexpr const char* kVendor = "Vorlek Software";
inline constexpr const char* kVersion = kProjectVersion;
inline constexpr const char* kSdkVersion = "VST 3.8.1";
inline constexpr int32_t kManyInstances = 0x7FFFFFFF;
inline constexpr int32_t kFactoryUnicode = 16;
inline constexpr uint32_t kInfiniteTail = 0xFFFFFFFFu;

}  // namespace kestova::plugin::vst3
