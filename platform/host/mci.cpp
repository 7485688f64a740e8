// Host version: the scripted media of platform/host_mci.h. Device ids count up from 1 over the run, so
// a stale id never names a newer device.
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/host_mci.h"
#include "platform/mci.h"

namespace kuvix::platform {

namespace {

// Plays scripted media in memory. Each mci_ call after mci_open finds its OpenDevice by id in
// g_open, then works on the HostMedium of that device's type in g_media, so devices of one type
// share position and mode. A test sets up a medium first, runs the code under test, then reads
// back the log and the element. A call on an id that is not open fails and logs nothing.
struct OpenDevice {
    std::string type;
    std::string element;
    std::vector<uint8_t> bytes;
    // Decides how positions are read and reported for this device alone; the medium itself is kept
    // in milliseconds.
    MciTimeFormat format = MciTimeFormat::MILLISECONDS;
};

// Map nodes do not move, so references to a medium stay valid while other types are added, until
// the map is cleared.
std::map<std::string, HostMedium> g_media;
std::map<MciDevice, OpenDevice> g_open;
std::vector<std::string> g_log;
// Starts at 1 because mci_open returns 0 for failure.
MciDevice g_next_id = 1;

// The pointer holds until the device is closed or everything is reset.
OpenDevice* find(MciDevice device) {
    auto it = g_open.find(device);
    return it == g_open.end() ? nullptr : &it->second;
}

HostMedium& medium_of(const OpenDevice& d) {
    return g_media[d.type];
}

void log(const std::string& line) {
    g_log.push_back(line);
}

// Minutes go in the low byte, seconds in the next and 75ths of a second in the third. 125500 ms
// gives 2 minutes, 5 seconds and 500 * 75 / 1000 = 37 frames, so 0x250502.
uint32_t msf(uint32_t ms) {
    return ((ms / 60000) & 0xFF) | ((ms / 1000 % 60) << 8) | ((ms % 1000 * 75 / 1000) << 16);
}

// A CD position in TMSF as milliseconds from the medium's start.
uint32_t tmsf_to_ms(const HostMedium& m, uint32_t t) {
    // The lengths of the tracks before the wanted one are added to the start. With a start of 2000
    // and tracks of 180000 and 240000, track 2 at 0:10 is 2000 + 180000 + 10000 = 192000. A track
    // number past the last counts from the end of the disc.
    uint32_t track = t & 0xFF, at = m.media_start;
    for (uint32_t i = 1; i < track && i <= m.tracks.size(); ++i) at += m.tracks[i - 1];
    return at + (t >> 8 & 0xFF) * 60000 + (t >> 16 & 0xFF) * 1000 + (t >> 24 & 0xFF) * 1000 / 75;
}

// Inverse of tmsf_to_ms: 192000 in the same example leaves 190000 after the start, then 10000
// after track 1, so track 2 at 0:10. The last track is not subtracted, so a position past the end
// stays in it. Frames round down both ways.
uint32_t ms_to_tmsf(const HostMedium& m, uint32_t ms) {
    uint32_t at = m.media_start, track = 1;
    // A position before the start counts as the start, since the unsigned difference would wrap.
    uint32_t in = ms > at ? ms - at : 0;
    while (track < m.tracks.size() && in >= m.tracks[track - 1]) in -= m.tracks[track++ - 1];
    return tmsf(track, in / 60000, in / 1000 % 60, in % 1000 * 75 / 1000);
}

// Sum of the tracks alone, without the lead before media_start.
uint32_t disc_length(const HostMedium& m) {
    uint32_t total = 0;
    for (uint32_t t : m.tracks) total += t;
    return total;
}

uint32_t to_ms(const OpenDevice& d, uint32_t value) {
    return d.format == MciTimeFormat::TMSF ? tmsf_to_ms(medium_of(d), value) : value;
}

} // namespace

// Leaves g_next_id as it is, and ends the life of references and pointers into the three
// containers.
void host_mci_reset() {
    g_media.clear();
    g_open.clear();
    g_log.clear();
}

// The first request for a type creates its medium, which the test then fills in through the
// reference.
HostMedium& host_mci_medium(const char* type) {
    return g_media[type];
}

const std::vector<std::string>& host_mci_log() {
    return g_log;
}

void host_mci_clear_log() {
    g_log.clear();
}

// With several open devices of the type, the one with the lowest id answers, as the map is sorted
// by id. The reference ends with that device.
const std::vector<uint8_t>& host_mci_element_bytes(const char* type) {
    static const std::vector<uint8_t> none;
    for (auto& [id, d] : g_open)
        if (d.type == type) return d.bytes;
    return none;
}

const std::string& host_mci_element_name(const char* type) {
    static const std::string none;
    for (auto& [id, d] : g_open)
        if (d.type == type) return d.element;
    return none;
}

uint32_t host_mci_device(const char* type) {
    for (auto& [id, d] : g_open)
        if (d.type == type) return id;
    return 0;
}

MciDevice mci_open(const char* type, const char* element, bool shareable) {
    // Logged before the checks, so failed attempts show up too.
    log(std::string("open ") + type + (shareable ? " shareable" : ""));
    if (!g_media[type].available) return 0;
    OpenDevice d;
    d.type = type;
    if (element) {
        d.element = element;
        FILE* f = std::fopen(element, "rb");
        // An element that cannot be opened fails the call before an id is used up.
        if (!f) return 0;
        uint8_t buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            d.bytes.insert(d.bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    MciDevice id = g_next_id++;
    g_open[id] = std::move(d);
    return id;
}

void mci_close(MciDevice device) {
    // Only a device that was open is logged; a second close of the same id leaves no trace.
    if (g_open.erase(device)) log("close");
}

bool mci_set_time_format(MciDevice device, MciTimeFormat format) {
    OpenDevice* d = find(device);
    if (!d) return false;
    d->format = format;
    return true;
}

// On failure the target is left untouched.
bool mci_status(MciDevice device, MciItem item, uint32_t track, uint32_t* value) {
    OpenDevice* d = find(device);
    if (!d || medium_of(*d).status_fails) return false;
    const HostMedium& m = medium_of(*d);
    // A medium with tracks is treated as a CD, one without as a single piece.
    bool cd = !m.tracks.empty();
    bool tmsf_format = d->format == MciTimeFormat::TMSF;
    switch (item) {
    // A length has no track number, so under TMSF a CD's length is given as minutes, seconds and
    // frames.
    case MciItem::LENGTH:
        *value = cd ? (tmsf_format ? msf(disc_length(m)) : disc_length(m)) : m.length;
        break;
    case MciItem::POSITION: *value = tmsf_format ? ms_to_tmsf(m, m.position) : m.position; break;
    case MciItem::MODE: *value = m.mode; break;
    case MciItem::NUMBER_OF_TRACKS: *value = static_cast<uint32_t>(cd ? m.tracks.size() : 1); break;
    case MciItem::MEDIA_START: *value = tmsf_format ? ms_to_tmsf(m, m.media_start) : m.media_start; break;
    // Given as minutes, seconds and frames whatever the time format. Tracks count from 1, and a
    // medium without tracks fails here although it reports one track above.
    case MciItem::TRACK_LENGTH:
        if (track < 1 || track > m.tracks.size()) return false;
        *value = msf(m.tracks[track - 1]);
        break;
    }
    return true;
}

// A scripted failure is logged but leaves position and mode alone. Without a start the medium
// plays from where it stands; the position does not advance by itself.
bool mci_play(MciDevice device, const uint32_t* from, WindowHandle notify) {
    OpenDevice* d = find(device);
    if (!d) return false;
    HostMedium& m = medium_of(*d);
    std::string line = "play";
    if (from) line += " from " + std::to_string(to_ms(*d, *from));
    if (notify) line += " notify";
    log(line);
    if (m.play_fails) return false;
    if (from) m.position = to_ms(*d, *from);
    m.mode = MCI_MODE_PLAY;
    return true;
}

// The log shows the target in milliseconds, also when it was given as TMSF.
bool mci_seek(MciDevice device, uint32_t to) {
    OpenDevice* d = find(device);
    if (!d) return false;
    HostMedium& m = medium_of(*d);
    m.position = to_ms(*d, to);
    m.mode = MCI_MODE_STOP;
    log("seek " + std::to_string(m.position));
    return true;
}

bool mci_pause(MciDevice device) {
    OpenDevice* d = find(device);
    if (!d) return false;
    medium_of(*d).mode = MCI_MODE_PAUSE;
    log("pause");
    return true;
}

bool mci_stop(MciDevice device) {
    OpenDevice* d = find(device);
    if (!d) return false;
    medium_of(*d).mode = MCI_MODE_STOP;
    log("stop");
    return true;
}

bool mci_set_door(MciDevice device, bool open) {
    OpenDevice* d = find(device);
    if (!d) return false;
    medium_of(*d).mode = open ? MCI_MODE_OPEN : MCI_MODE_STOP;
    log(open ? "door open" : "door closed");
    return true;
}

} // namespace kuvix::platform
