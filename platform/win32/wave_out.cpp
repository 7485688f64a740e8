// Win32 version: waveOut on the wave mapper, which also converts compressed formats it has a decoder
// for; no callback (the run-time polls the buffers' done flags on its timer tick).
#include "platform/wave_out.h"

#include <cstring>
#include <windows.h>
// After windows.h, which they build on.
#include <mmsystem.h>

namespace kuvix::platform {

struct WaveOut {
    HWAVEOUT handle;
    WAVEHDR headers[WAVE_OUT_BUFFERS];
    double bytes_per_second;
    double rate;
};

namespace {

void release(WaveOut* d, int32_t index) {
    WAVEHDR& h = d->headers[index];
    if (h.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(d->handle, &h, sizeof h);
    h.dwFlags = 0;
}

} // namespace

WaveOut* wave_out_open(const uint8_t* format, int32_t length) {
    if (length < 16) return nullptr;
    // A WAVEFORMATEX with its extra bytes, aligned; a 16-byte PCM block gets cbSize 0.
    DWORD words[64] = {};
    int32_t n = length < 18 ? 18 : length;
    void* block = n <= static_cast<int32_t>(sizeof words) ? static_cast<void*>(words)
                                                          : HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, n);
    if (!block) return nullptr;
    std::memcpy(block, format, static_cast<size_t>(length));
    WAVEFORMATEX* wf = static_cast<WAVEFORMATEX*>(block);
    HWAVEOUT handle = nullptr;
    MMRESULT r = waveOutOpen(&handle, WAVE_MAPPER, wf, 0, 0, CALLBACK_NULL);
    double bytes_per_second = wf->nAvgBytesPerSec, rate = wf->nSamplesPerSec;
    if (block != words) HeapFree(GetProcessHeap(), 0, block);
    if (r != MMSYSERR_NOERROR) return nullptr;
    WaveOut* d = static_cast<WaveOut*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(WaveOut)));
    if (!d) {
        waveOutClose(handle);
        return nullptr;
    }
    d->handle = handle;
    d->bytes_per_second = bytes_per_second > 0 ? bytes_per_second : 1;
    d->rate = rate > 0 ? rate : 1;
    return d;
}

void wave_out_close(WaveOut* d) {
    if (!d) return;
    wave_out_reset(d);
    waveOutClose(d->handle);
    HeapFree(GetProcessHeap(), 0, d);
}

bool wave_out_done(WaveOut* d, int32_t index) {
    WAVEHDR& h = d->headers[index];
    if (!(h.dwFlags & WHDR_PREPARED)) return true;
    if (!(h.dwFlags & WHDR_DONE)) return false;
    release(d, index);
    return true;
}

bool wave_out_queue(WaveOut* d, int32_t index, const void* bytes, int32_t length) {
    WAVEHDR& h = d->headers[index];
    release(d, index);
    std::memset(&h, 0, sizeof h);
    h.lpData = static_cast<LPSTR>(const_cast<void*>(bytes));
    h.dwBufferLength = static_cast<DWORD>(length);
    if (waveOutPrepareHeader(d->handle, &h, sizeof h) != MMSYSERR_NOERROR) {
        h.dwFlags = 0;
        return false;
    }
    if (waveOutWrite(d->handle, &h, sizeof h) != MMSYSERR_NOERROR) {
        release(d, index);
        return false;
    }
    return true;
}

void wave_out_reset(WaveOut* d) {
    waveOutReset(d->handle);
    for (int32_t i = 0; i < WAVE_OUT_BUFFERS; ++i) release(d, i);
}

void wave_out_pause(WaveOut* d) {
    waveOutPause(d->handle);
}

void wave_out_restart(WaveOut* d) {
    waveOutRestart(d->handle);
}

double wave_out_played_seconds(WaveOut* d) {
    MMTIME t = {};
    t.wType = TIME_SAMPLES;
    if (waveOutGetPosition(d->handle, &t, sizeof t) != MMSYSERR_NOERROR) return 0;
    switch (t.wType) {
    case TIME_SAMPLES: return t.u.sample / d->rate;
    case TIME_BYTES: return t.u.cb / d->bytes_per_second;
    case TIME_MS: return t.u.ms / 1000.0;
    default: return 0;
    }
}

} // namespace kuvix::platform
