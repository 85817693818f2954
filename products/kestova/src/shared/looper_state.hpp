// The looper's vocabulary as the interface names it: the commands a control sends and the states
// the deck shows. The looper on the audio thread speaks the same values.
#pragma once

#include <cstdint>

namespace kestova::shared {

// Written by the UI into the looper's command cell; 0 means none, other values are ignored.
enum class LooperCommand : std::uint8_t { None = 0, RecordOrOverdub = 1, PlayOrStop = 2, Undo = 3, Clear = 4 };

enum class LooperState : std::uint8_t { Empty = 0, Recording = 1, Playing = 2, Overdubbing = 3, Stopped = 4 };

}  // namespace kestova::shared
