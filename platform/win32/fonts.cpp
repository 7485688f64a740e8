/*
 * Creates GDI fonts from a request, deletes them and hands out stock fonts.
 */
#include "platform/fonts.h"

#include <windows.h>

namespace kuvix::platform {

void* create_font(const FontRequest& request, bool plain_retry) {
    BYTE family = request.pitch == FontPitch::FIXED            ? FIXED_PITCH | FF_MODERN
                  : request.pitch == FontPitch::VARIABLE_SERIF ? VARIABLE_PITCH | FF_ROMAN
                                                               : VARIABLE_PITCH | FF_SWISS;
    // The plain retry drops the requested character set and the TrueType preference, which leaves
    // the font mapper a freer choice.
    BYTE charset = plain_retry ? DEFAULT_CHARSET : static_cast<BYTE>(request.charset);
    BYTE precision = plain_retry ? OUT_DEFAULT_PRECIS : OUT_TT_PRECIS;
    // The escapement is passed twice so that the characters turn with their line.
    return CreateFontA(request.height, request.width, request.escapement, request.escapement, request.weight,
                       request.italic, request.underline, request.strikeout, charset, precision,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, family, request.face);
}

void delete_font(void* font) {
    if (font != nullptr) DeleteObject(static_cast<HFONT>(font));
}

void* stock_font(int32_t index) {
    static const int STOCK[4] = {SYSTEM_FONT, ANSI_VAR_FONT, ANSI_FIXED_FONT, DEFAULT_GUI_FONT};
    // An index outside 0 to 3, such as -1 or 4, gives SYSTEM_FONT.
    return GetStockObject(STOCK[index >= 0 && index < 4 ? index : 0]);
}

} // namespace kuvix::platform
