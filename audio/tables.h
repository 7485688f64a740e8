// The element tables of sound and of music and CD audio, their subsystem rows, and the way the sound
// and music file elements reach the program's data files.
#pragma once
#include <cstdint>

#include "audio/sound_files.h"
#include "compiler/elements.h"
#include "executor/subsystem.h"

namespace kuvix {

extern const ElementTable SOUND_ELEMENTS;
extern const Subsystem SOUND_SUBSYSTEM;
extern const ElementTable MUSIC_ELEMENTS;
extern const Subsystem MUSIC_SUBSYSTEM;

// The read and write channels as the sound elements use them. Start-up connects the program's data
// files; until then reads find no file and writes go nowhere.
struct SoundChannels {
    // The read channel from its position to the end of its file; false (the error flag set) when no
    // file can be read.
    bool (*begin_read)(SoundInput* input);
    // Ends a read begun by begin_read: the read position moves on by consumed bytes (0: it stays).
    void (*end_read)(int64_t consumed);
    // Bytes at the write position, which moves on past them.
    void (*write)(void* context, const void* bytes, int32_t count);
    // Sets the file error flag.
    void (*set_error)();
};
extern const SoundChannels g_audio_channels;

} // namespace kuvix
