// The TEXT section: language blocks matched to language rows, and reading the texts in the current
// language with the fallback chain.
#include "foundation/memory.h"
#include "foundation/pools.h"
#include "image/language.h"
#include "image/load_internal.h"

namespace kuvix {

namespace {

// Each row's block (its first text), kept for re-reading; the rows' pending_text walks from it.
const uint8_t* block_start[LANGUAGE_ROWS];
int32_t text_count = 0;  // texts per block
int32_t next_number = 0; // text number of the next read_text()
bool alternate_text = false;
bool any_block = false; // a language row has a block: else every text is empty

uint32_t stored_length(const uint8_t* text) {
    uint32_t n;
    std::memcpy(&n, text, 4);
    return n;
}

bool has_text(int row) {
    const uint8_t* p = g_language_rows[row].pending_text;
    return p != nullptr && stored_length(p) != 0;
}

} // namespace

namespace load {

namespace {

// Every block holds all texts: a count that the data cannot hold, even with empty texts, is refused
// before anything is read. Without blocks every text is empty; the count is then bounded like the
// other items the image does not store. Calls found(language, code page, first text) per block.
template <class Found> bool walk_blocks(const SectionView& s, Found found) {
    uint64_t blocks = s.extra2;
    if (blocks > s.size / 8) return false;
    if (blocks == 0 ? s.count > g_load_item_limit : s.count > s.size / 4) return false;
    uint64_t least = blocks * 8 + uint64_t(s.count) * 4 * blocks;
    if (least > s.size) return false;
    ByteReader in(s);
    for (uint64_t b = 0; b < blocks; ++b) {
        uint32_t language = in.u32();
        uint32_t code_page = in.u32();
        const uint8_t* first = in.position();
        for (uint32_t t = 0; t < s.count && in.ok(); ++t) in.take(in.u32());
        if (!in.ok()) return false;
        found(language, code_page, first);
    }
    return true;
}

} // namespace

bool check_texts(const SectionView& s) {
    return walk_blocks(s, [](uint32_t, uint32_t, const uint8_t*) {});
}

bool load_texts(const SectionView& s, bool alternate) {
    for (int row = 0; row < LANGUAGE_ROWS; ++row) {
        block_start[row] = nullptr;
        g_language_rows[row].pending_text = nullptr;
        g_language_rows[row].block_code_page = 0;
    }
    alternate_text = alternate;
    text_count = 0;
    any_block = false;
    bool ok = walk_blocks(s, [](uint32_t language, uint32_t code_page, const uint8_t* first) {
        int row = language_row_for(language);
        if (row < 0) return; // language 0 and languages without a row
        block_start[row] = first;
        g_language_rows[row].block_code_page = code_page;
        any_block = true;
    });
    if (!ok) return false;
    text_count = static_cast<int32_t>(s.count);
    text_reading_start();
    if (!any_block) {
        // No row has a text: every text is the one empty record.
        if (text_count > 0) text_pool.push_copies(-1, text_count);
        next_number = text_count;
        return true;
    }
    for (int32_t t = 0; t < text_count; ++t) text_pool.push(read_text());
    return true;
}

void release_texts() {
    for (int row = 0; row < LANGUAGE_ROWS; ++row) {
        block_start[row] = nullptr;
        g_language_rows[row].pending_text = nullptr;
    }
    text_count = next_number = 0;
    any_block = false;
}

} // namespace load

void text_reading_start() {
    for (int row = 0; row < LANGUAGE_ROWS; ++row) g_language_rows[row].pending_text = block_start[row];
    next_number = 0;
}

int32_t program_text_count() {
    return text_count;
}

TextString read_text() {
    if (next_number >= text_count) return TextString();
    if (!any_block) {
        ++next_number;
        return TextString();
    }
    int chosen = -1;
    if (has_text(g_language.row))
        chosen = g_language.row;
    else if (has_text(g_language.fallback_row))
        chosen = g_language.fallback_row;
    else if (has_text(LANGUAGE_ENGLISH_ROW))
        chosen = LANGUAGE_ENGLISH_ROW;
    else
        for (int row = 0; row < LANGUAGE_ROWS && chosen < 0; ++row)
            if (has_text(row)) chosen = row;

    TextString text;
    if (chosen >= 0) {
        const uint8_t* p = g_language_rows[chosen].pending_text;
        int32_t n = static_cast<int32_t>(stored_length(p));
        text = text_numbered(reinterpret_cast<const char*>(p + 4), n, next_number);
        if (alternate_text) {
            char* c = text.data();
            for (int32_t i = 0; i < n; ++i)
                c[i] =
                    static_cast<char>(static_cast<uint8_t>(TEXT_STORE_CONSTANT - static_cast<uint8_t>(c[i])));
        }
    }
    // A text empty in every language stays the shared empty record: a change of language finds it
    // empty again.
    // Every block holds the same texts: all rows step on together (the blocks were checked to hold them).
    for (int row = 0; row < LANGUAGE_ROWS; ++row) {
        const uint8_t*& p = g_language_rows[row].pending_text;
        if (p != nullptr) p += 4 + stored_length(p);
    }
    ++next_number;
    return text;
}

} // namespace kuvix
