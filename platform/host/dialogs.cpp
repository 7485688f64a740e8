// Host version: the dialogs of platform/host_dialogs.h.
#include "platform/dialogs.h"

#include "platform/host_dialogs.h"

namespace kuvix::platform {

namespace {
HostDialogs g_dialogs;
} // namespace

HostDialogs& host_dialogs() {
    return g_dialogs;
}

const char16_t* input_box(void*, const InputBoxTexts& texts) {
    HostDialogs& d = g_dialogs;
    ++d.input_boxes;
    d.input_caption = texts.caption;
    for (int i = 0; i < 3; ++i) d.input_lines[i] = texts.lines[i];
    d.input_initial = texts.initial;
    d.input_cancel_label = texts.cancel_label;
    return d.input_ok ? d.input_answer.c_str() : nullptr;
}

bool file_dialog(void*, FileDialogRequest& r) {
    HostDialogs& d = g_dialogs;
    ++d.file_dialogs;
    d.file_save = r.save;
    d.file_caption = r.caption;
    // The filter ends with two zeros: keep it whole.
    const char16_t* end = r.filter;
    while (end[0] != 0 || end[1] != 0) ++end;
    d.file_filter.assign(r.filter, end + 1);
    d.file_filter_index = r.filter_index;
    d.file_folder = r.folder;
    d.file_default_extension = r.default_extension;
    d.file_initial = r.path;
    d.file_capacity = r.capacity;
    if (!d.file_ok || d.file_answer.size() >= r.capacity) return false;
    d.file_answer.copy(r.path, d.file_answer.size());
    r.path[d.file_answer.size()] = 0;
    return true;
}

} // namespace kuvix::platform
