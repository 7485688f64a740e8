// Constant items: the values of literals and of absent slots.
#pragma once
#include "exec/exec.h"

namespace kuvix {

KUVIX_EXEC uint8_t exec_true(const ExecItem* self);
KUVIX_EXEC uint8_t exec_false(const ExecItem* self);
KUVIX_EXEC void exec_empty_text(const ExecItem* self, TextString* out);
KUVIX_EXEC void exec_empty_icon(const ExecItem* self, IconHandle* out);
KUVIX_EXEC void exec_empty_picture(const ExecItem* self, PictureHandle* out);
KUVIX_EXEC void exec_empty_sound(const ExecItem* self, SoundHandle* out);
KUVIX_EXEC void exec_empty_music(const ExecItem* self, MusicHandle* out);

} // namespace kuvix
