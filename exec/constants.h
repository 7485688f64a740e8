// Constant items: the values of literals and of absent slots.
#pragma once
#include "exec/exec.h"

namespace kuvix {

uint8_t exec_true();
uint8_t exec_false();
void exec_empty_text(TextString* out);
void exec_empty_icon(IconHandle* out);
void exec_empty_picture(PictureHandle* out);
void exec_empty_sound(SoundHandle* out);
void exec_empty_music(MusicHandle* out);

} // namespace kuvix
