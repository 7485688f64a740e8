/*
 * Converts between the in-memory image model and its byte form: a header, a table of section
 * entries, then the sections' data in index order. Writing builds each section first, because the
 * table ahead of them needs their counts and sizes. Reading walks the same order, confining each
 * section to its own byte range and stopping at the first one that does not fit. Bytes that belong
 * to no item are kept in the model as header gap, section tails and trailing data, and are written
 * back in place. The section cases of the two directions mirror each other, so a change to one
 * layout must be made in both.
 */
#include "image/image_writer.h"

#include <cstring>

namespace kuvix {

namespace {

// Growing output buffer. Numbers go out low byte first whatever the host's order, while raw copies
// memory exactly as it stands.
struct Out {
    std::vector<uint8_t> bytes;
    void u8(uint8_t v) { bytes.push_back(v); }
    void u16(uint16_t v) { u8(static_cast<uint8_t>(v)), u8(static_cast<uint8_t>(v >> 8)); }
    void u32(uint32_t v) { u16(static_cast<uint16_t>(v)), u16(static_cast<uint16_t>(v >> 16)); }
    void raw(const void* p, size_t n) {
        if (n == 0) return;
        const uint8_t* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    // A 32-bit length followed by the bytes; In::blob reads the same form.
    void blob(const std::vector<uint8_t>& v) {
        u32(static_cast<uint32_t>(v.size()));
        raw(v.data(), v.size());
    }
};

// Bounded reader with a sticky failure flag. Once a read does not fit, ok stays false and later
// reads return 0 or an empty vector without moving pos, so a caller can read several fields and
// check ok once afterwards.
struct In {
    const uint8_t* p;
    size_t size;
    size_t pos = 0;
    bool ok = true;
    bool need(size_t n) {
        // pos never exceeds size, so the subtraction cannot wrap, whereas pos + n could for a
        // large n.
        if (!ok || size - pos < n) ok = false;
        return ok;
    }
    uint32_t u32() {
        if (!need(4)) return 0;
        uint32_t v;
        std::memcpy(&v, p + pos, 4);
        pos += 4;
        return v;
    }
    uint16_t u16() {
        if (!need(2)) return 0;
        uint16_t v = static_cast<uint16_t>(p[pos] | (p[pos + 1] << 8));
        pos += 2;
        return v;
    }
    uint8_t u8() {
        if (!need(1)) return 0;
        return p[pos++];
    }
    std::vector<uint8_t> bytes(size_t n) {
        // The check comes before the vector is built, so a length larger than the remaining data
        // allocates nothing.
        if (!need(n)) return {};
        std::vector<uint8_t> v(p + pos, p + pos + n);
        pos += n;
        return v;
    }
    std::vector<uint8_t> blob() {
        uint32_t n = u32();
        return bytes(n);
    }
};

// Nodes are written as their memory image, so the layout of ProgramTreeNode is part of the file
// format. Reordering or resizing its fields changes the format.
void write_forest(Out& o, const std::vector<ProgramTreeNode>& nodes) {
    o.raw(nodes.data(), nodes.size() * sizeof(ProgramTreeNode));
}

// Builds the data of section s and reports its item count through count. Most counts come from the
// model's containers; the class, struc and palette sections are held as undivided bytes, so their
// counts are carried along as stored.
std::vector<uint8_t> section_bytes(const ImageModel& m, int s, uint32_t& count) {
    Out o;
    switch (s) {
    case SECTION_IMPORT:
        count = static_cast<uint32_t>(m.imports.size());
        for (const std::string& name : m.imports) {
            o.u8(static_cast<uint8_t>(name.size()));
            o.raw(name.data(), name.size() > 255 ? 255 : name.size());
        }
        break;
    case SECTION_CLASS: count = m.class_count, o.raw(m.class_data.data(), m.class_data.size()); break;
    case SECTION_STRUC: count = m.struc_count, o.raw(m.struc_data.data(), m.struc_data.size()); break;
    case SECTION_GLOBAL:
    case SECTION_LOCAL:
    case SECTION_PROGRAM:
        count = static_cast<uint32_t>(m.forest[forest_of(s)].size());
        write_forest(o, m.forest[forest_of(s)]);
        break;
    case SECTION_REAL:
        count = static_cast<uint32_t>(m.reals.size());
        o.raw(m.reals.data(), m.reals.size() * sizeof(double));
        break;
    case SECTION_TEXT:
        count = static_cast<uint32_t>(m.texts.size());
        // The text section is grouped by language: each block has its language and code page, then
        // every text in that language. A text lacking an entry for a block is written with length
        // 0, since the reader expects the full count in each block. With no languages nothing is
        // written here, yet the count remains.
        for (size_t b = 0; b < m.languages.size(); ++b) {
            o.u32(m.languages[b].language);
            o.u32(m.languages[b].code_page);
            for (const auto& text : m.texts) {
                const std::string t = b < text.size() ? text[b] : std::string();
                o.u32(static_cast<uint32_t>(t.size()));
                for (char c : t) {
                    uint8_t v = static_cast<uint8_t>(c);
                    // Subtracting from a constant modulo 256 undoes itself, c - (c - v) = v, so
                    // the reader applies the same operation to restore the text.
                    o.u8(m.alternate ? static_cast<uint8_t>(TEXT_STORE_CONSTANT - v) : v);
                }
            }
        }
        break;
    case SECTION_BOOL:
        count = static_cast<uint32_t>(m.bools.size());
        o.raw(m.bools.data(), m.bools.size());
        break;
    case SECTION_PICTURE:
        count = static_cast<uint32_t>(m.icons.size());
        for (const auto& icon : m.icons) o.blob(icon);
        break;
    case SECTION_MAP:
        count = static_cast<uint32_t>(m.maps.size());
        for (const MapItem& map : m.maps) {
            // No cell count is stored. The reader derives it as width * height * 2 words, so cells
            // must have that size: a 3 by 2 map needs 12 words.
            o.u32(map.width), o.u32(map.height);
            for (uint32_t w : map.cells) o.u32(w);
        }
        break;
    case SECTION_BACKGRND:
        count = static_cast<uint32_t>(m.pictures.size());
        for (const PictureItem& pic : m.pictures) {
            o.u32(pic.width), o.u32(pic.height);
            o.blob(pic.payload);
        }
        break;
    case SECTION_SPRITE:
        count = static_cast<uint32_t>(m.sprites.size());
        for (const SpriteItem& sp : m.sprites) {
            o.u32(sp.phases), o.u32(sp.directions), o.u32(sp.standing);
            o.u16(sp.width), o.u16(sp.height);
            o.u32(sp.delay), o.u32(sp.level);
            o.raw(&sp.steps, 8);
            // The number of pictures is not stored either; it must equal phases * directions,
            // which is how many the reader takes.
            for (const auto& pic : sp.pictures) o.blob(pic);
        }
        break;
    case SECTION_SOUND:
        count = static_cast<uint32_t>(m.sounds.size());
        for (const SoundItem& snd : m.sounds) {
            // The length comes first but the format fields stand between it and the samples, so
            // blob cannot be used here.
            o.u32(static_cast<uint32_t>(snd.data.size()));
            o.u32(snd.rate);
            o.u16(snd.format_tag);
            o.u8(snd.channels), o.u8(snd.bits);
            o.raw(snd.data.data(), snd.data.size());
        }
        break;
    case SECTION_MUSIC:
        count = static_cast<uint32_t>(m.music.size());
        for (const auto& mus : m.music) o.blob(mus);
        break;
    case SECTION_PALETTE:
        count = m.palette_count;
        o.raw(m.palette.data(), m.palette.size());
        break;
    }
    // Bytes left over after the last item when the section was read go back behind the items, and
    // they count towards the section's data size.
    o.raw(m.section_tail[s].data(), m.section_tail[s].size());
    return o.bytes;
}

} // namespace

void default_section_entries(SectionEntry* entries) {
    for (int s = 0; s < SECTION_COUNT; ++s) {
        SectionEntry& e = entries[s];
        std::memset(&e, 0, sizeof e);
        // The name fills all 8 bytes and has no terminator, so code that reads it must use the
        // fixed length.
        std::memcpy(e.name, SECTION_NAMES[s], 8);
        if (s == SECTION_TEXT || s == SECTION_PICTURE || s == SECTION_BACKGRND || s == SECTION_SPRITE)
            e.extra1 = 1;
        if (s == SECTION_IMPORT) e.extra2 = 100000001;
    }
}

ImageModel::ImageModel() {
    default_section_entries(entries);
}

// Serialises the model without changing it: the entries are copied, and the counts and sizes in
// the copy are replaced by those of the data just built. header_size is written as the model holds
// it, so it must be kept in step with header_gap, because the reader finds the first section by
// it.
std::vector<uint8_t> write_image(const ImageModel& m) {
    std::vector<uint8_t> data[SECTION_COUNT];
    SectionEntry entries[SECTION_COUNT];
    for (int s = 0; s < SECTION_COUNT; ++s) {
        entries[s] = m.entries[s];
        data[s] = section_bytes(m, s, entries[s].item_count);
        entries[s].data_size = static_cast<uint32_t>(data[s].size());
    }
    // The reader takes the number of language blocks from this field, so it is set from the list
    // and not from the stored entry.
    entries[SECTION_TEXT].extra2 = static_cast<uint32_t>(m.languages.size());
    Out o;
    o.raw(m.alternate ? "REL" : "KUV", 3);
    o.u8(m.version);
    o.u32(m.editor_word);
    o.u32(m.header_size);
    o.u32(m.section_count_word);
    o.raw(entries, sizeof entries);
    o.raw(m.header_gap.data(), m.header_gap.size());
    for (int s = 0; s < SECTION_COUNT; ++s) o.raw(data[s].data(), data[s].size());
    o.raw(m.trailing.data(), m.trailing.size());
    return o.bytes;
}

// Fills m from an image and returns true, or returns false with a message in error. The model is
// reset first, so nothing of its former content survives, and after a failure it holds whatever
// was read up to that point.
bool read_image(const uint8_t* bytes, size_t size, ImageModel& m, std::string& error) {
    m = ImageModel();
    // This check covers the fixed header and the section table, so both can be read below without
    // further tests.
    if (size < IMAGE_HEADER_SIZE) {
        error = "the image is shorter than its header (" + std::to_string(size) + " bytes)";
        return false;
    }
    if (std::memcmp(bytes, "KUV", 3) == 0) {
        m.alternate = false;
    } else if (std::memcmp(bytes, "REL", 3) == 0) {
        m.alternate = true;
    } else {
        error = "not a program image: the magic is neither KUV nor REL";
        return false;
    }
    In head{bytes, size};
    head.pos = 3;
    m.version = head.u8();
    m.editor_word = head.u32();
    m.header_size = head.u32();
    m.section_count_word = head.u32();
    std::memcpy(m.entries, bytes + sizeof(ImageHeader), sizeof m.entries);
    // The lower bound keeps the gap's length from going negative, and the upper bound keeps pos
    // within the image, on which the size - pos test in the loop relies.
    if (m.header_size < IMAGE_HEADER_SIZE || m.header_size > size) {
        error = "the header size " + std::to_string(m.header_size) + " is outside the image";
        return false;
    }
    m.header_gap.assign(bytes + IMAGE_HEADER_SIZE, bytes + m.header_size);
    size_t pos = m.header_size;
    for (int s = 0; s < SECTION_COUNT; ++s) {
        const SectionEntry& e = m.entries[s];
        std::string name(SECTION_NAMES[s], 8);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        if (e.data_size > size - pos) {
            error = "section " + name + " runs past the end of the image";
            return false;
        }
        // The reader sees this section alone, so a wrong count or length fails here and cannot run
        // on into the next section's bytes.
        In in{bytes + pos, e.data_size};
        uint32_t n = e.item_count;
        // Counts are bounded by the data: every item takes at least one byte (none for the empty sections).
        bool counted = s != SECTION_CLASS && s != SECTION_STRUC && s != SECTION_PALETTE;
        // Class, struc and palette data is not split into items here, so their counts are not
        // compared with the size. Texts without language blocks are exempt because they take no
        // bytes at all.
        if (counted && n > e.data_size && !(s == SECTION_TEXT && e.extra2 == 0)) {
            error = "section " + name + " counts more items than its data holds";
            return false;
        }
        switch (s) {
        case SECTION_IMPORT:
            for (uint32_t i = 0; i < n && in.ok; ++i) {
                uint8_t len = in.u8();
                std::vector<uint8_t> b = in.bytes(len);
                m.imports.emplace_back(b.begin(), b.end());
            }
            break;
        case SECTION_CLASS: m.class_count = n, m.class_data = in.bytes(e.data_size); break;
        case SECTION_STRUC: m.struc_count = n, m.struc_data = in.bytes(e.data_size); break;
        case SECTION_GLOBAL:
        case SECTION_LOCAL:
        case SECTION_PROGRAM: {
            // The size is tested before the resize, so a count the data cannot back fails without
            // allocating. The break leaves only the switch; the ok test after it reports the
            // error.
            if (!in.need(size_t(n) * sizeof(ProgramTreeNode))) break;
            auto& f = m.forest[forest_of(s)];
            f.resize(n);
            if (n) std::memcpy(f.data(), in.p + in.pos, size_t(n) * sizeof(ProgramTreeNode));
            in.pos += size_t(n) * sizeof(ProgramTreeNode);
            break;
        }
        case SECTION_REAL:
            if (!in.need(size_t(n) * 8)) break;
            m.reals.resize(n);
            if (n) std::memcpy(m.reals.data(), in.p + in.pos, size_t(n) * 8);
            in.pos += size_t(n) * 8;
            break;
        case SECTION_TEXT: {
            uint32_t blocks = e.extra2;
            // Each block needs at least 8 bytes for its language and code page, so this rough
            // limit stops a huge block count before the texts are sized by it. With 20 bytes, 3
            // blocks still pass, and reading the third then fails.
            if (blocks > e.data_size / 8 + 1) {
                in.ok = false;
                break;
            }
            // Without a language block every text is empty: the count still numbers them.
            m.texts.assign(n, std::vector<std::string>(blocks));
            for (uint32_t b = 0; b < blocks && in.ok; ++b) {
                LanguageBlock lb;
                lb.language = in.u32();
                lb.code_page = in.u32();
                m.languages.push_back(lb);
                for (uint32_t t = 0; t < n && in.ok; ++t) {
                    std::vector<uint8_t> raw = in.blob();
                    std::string text(raw.size(), '\0');
                    for (size_t k = 0; k < raw.size(); ++k)
                        text[k] = static_cast<char>(
                            m.alternate ? static_cast<uint8_t>(TEXT_STORE_CONSTANT - raw[k]) : raw[k]);
                    // The file runs language by language, but the model is indexed by text first
                    // and language second.
                    m.texts[t][b] = std::move(text);
                }
            }
            break;
        }
        case SECTION_BOOL: m.bools = in.bytes(n); break;
        case SECTION_PICTURE:
            for (uint32_t i = 0; i < n && in.ok; ++i) m.icons.push_back(in.blob());
            break;
        case SECTION_MAP:
            for (uint32_t i = 0; i < n && in.ok; ++i) {
                MapItem map;
                map.width = in.u32();
                map.height = in.u32();
                uint64_t cells = uint64_t(map.width) * map.height * 2;
                // The cell words must fit in what is left of the section before space for them is
                // made.
                if (cells * 4 > in.size - in.pos) {
                    in.ok = false;
                    break;
                }
                map.cells.resize(cells);
                for (auto& w : map.cells) w = in.u32();
                m.maps.push_back(std::move(map));
            }
            break;
        case SECTION_BACKGRND:
            for (uint32_t i = 0; i < n && in.ok; ++i) {
                PictureItem pic;
                pic.width = in.u32();
                pic.height = in.u32();
                pic.payload = in.blob();
                m.pictures.push_back(std::move(pic));
            }
            break;
        case SECTION_SPRITE:
            for (uint32_t i = 0; i < n && in.ok; ++i) {
                SpriteItem sp;
                sp.phases = in.u32(), sp.directions = in.u32(), sp.standing = in.u32();
                sp.width = in.u16(), sp.height = in.u16();
                sp.delay = in.u32(), sp.level = in.u32();
                std::vector<uint8_t> d = in.bytes(8);
                // After a failed read d is empty, so the copy of 8 bytes must not be reached.
                if (!in.ok) break;
                std::memcpy(&sp.steps, d.data(), 8);
                uint64_t pics = uint64_t(sp.phases) * sp.directions;
                // Every picture has at least a 4-byte length, which gives a lower limit on the
                // bytes needed. For 4 phases in 2 directions that is 32 bytes.
                if (pics * 4 > in.size - in.pos) {
                    in.ok = false;
                    break;
                }
                for (uint64_t k = 0; k < pics && in.ok; ++k) sp.pictures.push_back(in.blob());
                m.sprites.push_back(std::move(sp));
            }
            break;
        case SECTION_SOUND:
            for (uint32_t i = 0; i < n && in.ok; ++i) {
                SoundItem snd;
                uint32_t len = in.u32();
                snd.rate = in.u32();
                snd.format_tag = in.u16();
                snd.channels = in.u8(), snd.bits = in.u8();
                snd.data = in.bytes(len);
                m.sounds.push_back(std::move(snd));
            }
            break;
        case SECTION_MUSIC:
            for (uint32_t i = 0; i < n && in.ok; ++i) m.music.push_back(in.blob());
            break;
        case SECTION_PALETTE:
            m.palette_count = n;
            m.palette = in.bytes(e.data_size);
            break;
        }
        // One test serves all the sections, since every failed read above leaves ok false. Items
        // added before the failure stay in the model.
        if (!in.ok) {
            error = "section " + name + " holds fewer bytes than its items need";
            return false;
        }
        // Whatever the items did not use is kept as the tail. The next section starts at the size
        // given in the table, not where the items ended.
        m.section_tail[s].assign(in.p + in.pos, in.p + in.size);
        pos += e.data_size;
    }
    m.trailing.assign(bytes + pos, bytes + size);
    return true;
}

} // namespace kuvix
