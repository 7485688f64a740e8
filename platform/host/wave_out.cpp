// Host version: a stand-in device that records what is queued and plays it by the monotonic clock (or,
// for tests, only when told to).
#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "platform/host_wave_out.h"
#include "platform/wave_out.h"

namespace kuvix::platform {

// Plays nothing: it keeps every queued byte for tests to read and models playback as a list of end
// times on the clock. Queueing gives a buffer a start and an end in seconds; settle later retires
// the buffers whose end has passed, and the done and played queries call it first so that they see
// the current state. In manual mode settle does nothing and only host_wave_out_finish retires
// buffers. One device can be open at a time, and g_device lets the test hooks reach it without a
// handle.
struct WaveOut {
    double bytes_per_second;
    int32_t rate;
    bool queued[WAVE_OUT_BUFFERS] = {};
    double ends[WAVE_OUT_BUFFERS] = {}; // clock seconds at which each queued buffer has played
    int64_t order[WAVE_OUT_BUFFERS] = {};
    double lengths[WAVE_OUT_BUFFERS] = {};
    double clock_end = 0;  // when everything queued has played
    double played = 0;     // seconds of buffers played to their end
    double paused_at = -1; // clock seconds of the pause, -1 when playing
};

namespace {

bool g_available = true;
bool g_manual = false;
bool g_open = false;
int32_t g_opens = 0;
int64_t g_queue_counter = 0;
std::vector<uint8_t> g_queued;
std::vector<uint8_t> g_format;
WaveOut* g_device = nullptr;

double now() {
    return static_cast<double>(performance_count()) / 1e9;
}

// Reads a little-endian value byte by byte, so p needs no alignment. The casts come before the
// shifts because a top byte of 128 or more shifted as int would not fit.
uint32_t u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void settle(WaveOut* d) {
    // While paused no buffer may end, though the clock runs on; wave_out_restart moves the ends
    // before settling resumes.
    if (g_manual || d->paused_at >= 0) return;
    double t = now();
    for (int32_t i = 0; i < WAVE_OUT_BUFFERS; ++i) {
        if (d->queued[i] && t >= d->ends[i]) {
            d->queued[i] = false;
            d->played += d->lengths[i];
        }
    }
}

} // namespace

void host_wave_out_set_available(bool available) {
    g_available = available;
}
void host_wave_out_set_manual(bool manual) {
    g_manual = manual;
}
const std::vector<uint8_t>& host_wave_out_queued() {
    return g_queued;
}
const std::vector<uint8_t>& host_wave_out_format() {
    return g_format;
}
void host_wave_out_clear() {
    g_queued.clear();
    g_opens = 0;
}
int32_t host_wave_out_opens() {
    return g_opens;
}
bool host_wave_out_is_open() {
    return g_open;
}

bool host_wave_out_is_paused() {
    return g_device && g_device->paused_at >= 0;
}

// Retires the oldest queued buffers first, whatever their index; a negative count never reaches 0
// and so retires all of them. If buffers 0, 1, 2 are queued and 0 is used again, their orders are
// 4, 2, 3 and buffer 1 goes first.
void host_wave_out_finish(int32_t count) {
    WaveOut* d = g_device;
    if (!d) return;
    while (count != 0) {
        int32_t oldest = -1;
        for (int32_t i = 0; i < WAVE_OUT_BUFFERS; ++i)
            if (d->queued[i] && (oldest < 0 || d->order[i] < d->order[oldest])) oldest = i;
        if (oldest < 0) break;
        d->queued[oldest] = false;
        d->played += d->lengths[oldest];
        if (count > 0) --count;
    }
}

WaveOut* wave_out_open(const uint8_t* format, int32_t length) {
    if (!g_available || g_open || length < 16) return nullptr;
    WaveOut* d = new WaveOut();
    d->rate = static_cast<int32_t>(u32(format + 4));
    // At least 1, since wave_out_queue divides by it.
    d->bytes_per_second = std::max<double>(u32(format + 8), 1);
    g_format.assign(format, format + length);
    g_open = true;
    ++g_opens;
    g_device = d;
    return d;
}

void wave_out_close(WaveOut* d) {
    if (!d) return;
    delete d;
    g_open = false;
    // The test hooks check this pointer, so it must not outlive the device. The recorded bytes and
    // the format stay readable after the close.
    g_device = nullptr;
}

bool wave_out_done(WaveOut* d, int32_t index) {
    settle(d);
    return !d->queued[index];
}

bool wave_out_queue(WaveOut* d, int32_t index, const void* bytes, int32_t length) {
    if (d->queued[index] || length <= 0) return false;
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    g_queued.insert(g_queued.end(), b, b + length);
    double seconds = length / d->bytes_per_second;
    // A buffer follows the one before without a gap, or starts now if the device has run dry. At
    // 176400 bytes per second, 17640 bytes last 0.1 s; queued at 10.00 with clock_end 10.05, they
    // end at 10.15.
    double start = std::max(now(), d->clock_end);
    d->clock_end = start + seconds;
    d->ends[index] = d->clock_end;
    d->lengths[index] = seconds;
    d->order[index] = ++g_queue_counter;
    d->queued[index] = true;
    return true;
}

void wave_out_reset(WaveOut* d) {
    // The old ends and lengths may stay, as they are read only for queued buffers.
    for (bool& q : d->queued) q = false;
    d->clock_end = 0;
    d->played = 0;
    d->paused_at = -1;
}

void wave_out_pause(WaveOut* d) {
    if (d->paused_at < 0) d->paused_at = now();
}

void wave_out_restart(WaveOut* d) {
    if (d->paused_at < 0) return;
    // Everything still to play moves by the length of the pause: paused at 10, restarted at 13, an
    // end of 12 becomes 15, still 2 seconds away.
    double shift = now() - d->paused_at;
    for (double& e : d->ends) e += shift;
    d->clock_end += shift;
    d->paused_at = -1;
}

double wave_out_played_seconds(WaveOut* d) {
    settle(d);
    if (g_manual) return d->played;
    // The buffer playing now counts with the part of it already heard.
    double t = d->paused_at >= 0 ? d->paused_at : now();
    double partial = 0;
    for (int32_t i = 0; i < WAVE_OUT_BUFFERS; ++i) {
        double start = d->ends[i] - d->lengths[i];
        // Capped at the buffer's end, so one that ended just before a pause and was not settled
        // counts in full, and one not yet started adds nothing.
        if (d->queued[i] && t > start) partial += std::min(t, d->ends[i]) - start;
    }
    return d->played + partial;
}

} // namespace kuvix::platform
