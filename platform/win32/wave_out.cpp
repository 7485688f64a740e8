// Win32 version: waveOut on the wave mapper, which also converts compressed formats it has a decoder
// for; no callback (the run-time polls the buffers' done flags on its timer tick).
#include "platform/wave_out.h"

#include <cstring>
#include <windows.h>
// After windows.h, which they build on.
#include <mmsystem.h>

#include "platform/win32/system_library.h"

namespace kuvix::platform {

namespace {

// The multimedia library's wave output functions, bound at the first open: a program that plays no
// sound never loads the library, which under Wine maps four more libraries with it.
struct WaveOutFunctions {
    decltype(&waveOutOpen) open;
    decltype(&waveOutClose) close;
    decltype(&waveOutPrepareHeader) prepare;
    decltype(&waveOutUnprepareHeader) unprepare;
    decltype(&waveOutWrite) write;
    decltype(&waveOutReset) reset;
    decltype(&waveOutPause) pause;
    decltype(&waveOutRestart) restart;
    decltype(&waveOutGetPosition) position;
};
WaveOutFunctions g_mm;

bool bind_wave_out() {
    static const bool bound = [] {
        const char* library = "WINMM.DLL";
        bool ok = win32::bind(g_mm.open, library, "waveOutOpen");
        ok = win32::bind(g_mm.close, library, "waveOutClose") && ok;
        ok = win32::bind(g_mm.prepare, library, "waveOutPrepareHeader") && ok;
        ok = win32::bind(g_mm.unprepare, library, "waveOutUnprepareHeader") && ok;
        ok = win32::bind(g_mm.write, library, "waveOutWrite") && ok;
        ok = win32::bind(g_mm.reset, library, "waveOutReset") && ok;
        ok = win32::bind(g_mm.pause, library, "waveOutPause") && ok;
        ok = win32::bind(g_mm.restart, library, "waveOutRestart") && ok;
        return win32::bind(g_mm.position, library, "waveOutGetPosition") && ok;
    }();
    return bound;
}

} // namespace

// Only an open succeeds with the functions bound: everything else reaches them through a device.
struct WaveOut {
    HWAVEOUT handle;
    WAVEHDR headers[WAVE_OUT_BUFFERS];
    double bytes_per_second;
    double rate;
};

namespace {

void release(WaveOut* d, int32_t index) {
    WAVEHDR& h = d->headers[index];
    if (h.dwFlags & WHDR_PREPARED) g_mm.unprepare(d->handle, &h, sizeof h);
    h.dwFlags = 0;
}

} // namespace

WaveOut* wave_out_open(const uint8_t* format, int32_t length) {
    if (length < 16 || !bind_wave_out()) return nullptr;
    // A WAVEFORMATEX with its extra bytes, aligned; a 16-byte PCM block gets cbSize 0.
    DWORD words[64] = {};
    int32_t n = length < 18 ? 18 : length;
    void* block = n <= static_cast<int32_t>(sizeof words) ? static_cast<void*>(words)
                                                          : HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, n);
    if (!block) return nullptr;
    std::memcpy(block, format, static_cast<size_t>(length));
    WAVEFORMATEX* wf = static_cast<WAVEFORMATEX*>(block);
    HWAVEOUT handle = nullptr;
    MMRESULT r = g_mm.open(&handle, WAVE_MAPPER, wf, 0, 0, CALLBACK_NULL);
    double bytes_per_second = wf->nAvgBytesPerSec, rate = wf->nSamplesPerSec;
    if (block != words) HeapFree(GetProcessHeap(), 0, block);
    if (r != MMSYSERR_NOERROR) return nullptr;
    WaveOut* d = static_cast<WaveOut*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(WaveOut)));
    if (!d) {
        g_mm.close(handle);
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
    g_mm.close(d->handle);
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
    if (g_mm.prepare(d->handle, &h, sizeof h) != MMSYSERR_NOERROR) {
        h.dwFlags = 0;
        return false;
    }
    if (g_mm.write(d->handle, &h, sizeof h) != MMSYSERR_NOERROR) {
        release(d, index);
        return false;
    }
    return true;
}

void wave_out_reset(WaveOut* d) {
    g_mm.reset(d->handle);
    for (int32_t i = 0; i < WAVE_OUT_BUFFERS; ++i) release(d, i);
}

void wave_out_pause(WaveOut* d) {
    g_mm.pause(d->handle);
}

void wave_out_restart(WaveOut* d) {
    g_mm.restart(d->handle);
}

double wave_out_played_seconds(WaveOut* d) {
    MMTIME t = {};
    t.wType = TIME_SAMPLES;
    if (g_mm.position(d->handle, &t, sizeof t) != MMSYSERR_NOERROR) return 0;
    switch (t.wType) {
    case TIME_SAMPLES: return t.u.sample / d->rate;
    case TIME_BYTES: return t.u.cb / d->bytes_per_second;
    case TIME_MS: return t.u.ms / 1000.0;
    default: return 0;
    }
}

} // namespace kuvix::platform
