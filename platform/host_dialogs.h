// Host builds only: the stand-in dialogs answer as a test scripts them and keep what they were asked.
#pragma once
#include <cstdint>
#include <string>

namespace kuvix::platform {

struct HostDialogs {
    // The answers: the input box's text (false: Cancel), the file dialog's path (false: cancelled).
    bool input_ok = false;
    std::u16string input_answer;
    bool file_ok = false;
    std::u16string file_answer;
    // What the last dialogs were given.
    std::u16string input_caption, input_lines[3], input_initial, input_cancel_label;
    bool file_save = false;
    std::u16string file_caption, file_filter, file_folder, file_default_extension, file_initial;
    uint32_t file_filter_index = 0, file_capacity = 0;
    int32_t input_boxes = 0, file_dialogs = 0;
};
HostDialogs& host_dialogs();

} // namespace kuvix::platform
