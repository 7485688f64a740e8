// Win32 version: the audio compression manager's non-real-time conversion streams. Block-aligned
// steps; what a step leaves of its input is offered again by the caller.
#include "platform/audio_codec.h"

#include <cstring>
#include <windows.h>
// After windows.h, which they build on.
#include <mmreg.h>
#include <mmsystem.h>
#include <msacm.h>

#include "platform/win32/system_library.h"

namespace kuvix::platform {

// Turns encoded sound into PCM, one bounded step at a time, through a conversion stream of the
// compression manager. Opening a stream binds the library, allocates an input and an output buffer
// and prepares one header over both. Each conversion copies its bytes into that input buffer,
// reuses the header and hands back a pointer into the output buffer. Closing undoes this in
// reverse. The function table is shared by all streams, and the open stream itself is the proof
// that the table is filled.
struct AudioCodecStream {
    HACMSTREAM handle;
    ACMSTREAMHEADER header;
    BYTE* input;
    BYTE* output;
    DWORD output_capacity;
    bool started;
};

namespace {

// The audio compression manager's functions, bound at the first use: a program that converts no sound
// never loads its library.
struct AcmFunctions {
    decltype(&acmFormatSuggest) suggest;
    decltype(&acmStreamOpen) open;
    decltype(&acmStreamSize) size;
    decltype(&acmStreamPrepareHeader) prepare;
    decltype(&acmStreamConvert) convert;
    decltype(&acmStreamUnprepareHeader) unprepare;
    decltype(&acmStreamClose) close;
};
AcmFunctions g_acm;

bool bind_acm() {
    // The static makes the outcome, failure included, final for the process. Each bind call stands
    // before "&& ok", so the remaining functions are still looked up after one is missing.
    static const bool bound = [] {
        const char* library = "MSACM32.DLL";
        bool ok = win32::bind(g_acm.suggest, library, "acmFormatSuggest");
        ok = win32::bind(g_acm.open, library, "acmStreamOpen") && ok;
        ok = win32::bind(g_acm.size, library, "acmStreamSize") && ok;
        ok = win32::bind(g_acm.prepare, library, "acmStreamPrepareHeader") && ok;
        ok = win32::bind(g_acm.convert, library, "acmStreamConvert") && ok;
        ok = win32::bind(g_acm.unprepare, library, "acmStreamUnprepareHeader") && ok;
        return win32::bind(g_acm.close, library, "acmStreamClose") && ok;
    }();
    return bound;
}

// The format block, aligned and with room for what the manager may read past a short block.
struct FormatCopy {
    WAVEFORMATEX* format = nullptr;
    // Under 16 bytes format stays null, which callers must check; the same holds when the
    // allocation fails.
    explicit FormatCopy(const uint8_t* bytes, int32_t length) {
        if (length < 16) return;
        size_t n = static_cast<size_t>(length < 18 ? 18 : length);
        format = static_cast<WAVEFORMATEX*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, n));
        if (format) std::memcpy(format, bytes, static_cast<size_t>(length));
        // A 17-byte block would have filled half of cbSize, so it is cleared after the copy.
        if (format && length < 18) format->cbSize = 0;
    }
    ~FormatCopy() {
        if (format) HeapFree(GetProcessHeap(), 0, format);
    }
    FormatCopy(const FormatCopy&) = delete;
    FormatCopy& operator=(const FormatCopy&) = delete;
};

// The derived fields must agree with the rest: 2 channels of 16 bits at 44100 give a block of 4
// bytes and 176400 bytes a second.
WAVEFORMATEX pcm_format(const PcmFormat& pcm) {
    WAVEFORMATEX f = {};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = static_cast<WORD>(pcm.channels);
    f.nSamplesPerSec = static_cast<DWORD>(pcm.rate);
    f.wBitsPerSample = static_cast<WORD>(pcm.bits);
    f.nBlockAlign = static_cast<WORD>(pcm.channels * pcm.bits / 8);
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    return f;
}

// Also takes a half-built stream, whose missing buffers are null. It leaves the conversion handle
// to the caller.
void free_stream(AudioCodecStream* s) {
    HANDLE heap = GetProcessHeap();
    if (s->input) HeapFree(heap, 0, s->input);
    if (s->output) HeapFree(heap, 0, s->output);
    HeapFree(heap, 0, s);
}

} // namespace

bool audio_codec_suggest(const uint8_t* bytes, int32_t length, PcmFormat* pcm) {
    if (!bind_acm()) return false;
    FormatCopy source(bytes, length);
    if (!source.format) return false;
    WAVEFORMATEX target = pcm_format(*pcm);
    // The flags hold the manager to PCM and the requested sample size; rate and channels are its
    // own choice. On failure pcm stays as it was.
    if (g_acm.suggest(nullptr, source.format, &target, sizeof target,
                      ACM_FORMATSUGGESTF_WFORMATTAG | ACM_FORMATSUGGESTF_WBITSPERSAMPLE) != MMSYSERR_NOERROR)
        return false;
    pcm->rate = static_cast<int32_t>(target.nSamplesPerSec);
    pcm->channels = target.nChannels;
    pcm->bits = target.wBitsPerSample;
    return true;
}

// Only an open succeeds with the functions bound: the other calls reach them through a stream.
AudioCodecStream* audio_codec_open(const uint8_t* bytes, int32_t length, const PcmFormat& pcm) {
    if (!bind_acm()) return nullptr;
    FormatCopy source(bytes, length);
    if (!source.format) return nullptr;
    WAVEFORMATEX target = pcm_format(pcm);
    HACMSTREAM handle = nullptr;
    if (g_acm.open(&handle, nullptr, source.format, &target, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME) !=
        MMSYSERR_NOERROR)
        return nullptr;
    // Room for what a step can give: the manager's estimate for a full step, with a margin for
    // variable-rate streams, whose estimate follows the average rate.
    DWORD estimate = 0;
    if (g_acm.size(handle, AUDIO_CODEC_STEP_INPUT, &estimate, ACM_STREAMSIZEF_SOURCE) != MMSYSERR_NOERROR)
        estimate = 0;
    DWORD capacity = estimate * 4;
    // At least 2 MB: an estimate of 300000 gives 1200000 and is raised to 2097152, while 1000000
    // gives 4000000. A failed estimate ends at the minimum too.
    if (capacity < (DWORD(1) << 21)) capacity = DWORD(1) << 21;
    HANDLE heap = GetProcessHeap();
    // Zeroed memory leaves the buffer pointers null for free_stream and started false.
    auto* s = static_cast<AudioCodecStream*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, sizeof(AudioCodecStream)));
    if (s) {
        s->input = static_cast<BYTE*>(HeapAlloc(heap, 0, AUDIO_CODEC_STEP_INPUT));
        s->output = static_cast<BYTE*>(HeapAlloc(heap, 0, capacity));
    }
    if (!s || !s->input || !s->output) {
        if (s) free_stream(s);
        g_acm.close(handle, 0);
        return nullptr;
    }
    s->handle = handle;
    s->output_capacity = capacity;
    ACMSTREAMHEADER& h = s->header;
    h.cbStruct = sizeof h;
    h.pbSrc = s->input;
    h.cbSrcLength = AUDIO_CODEC_STEP_INPUT;
    h.pbDst = s->output;
    h.cbDstLength = capacity;
    if (g_acm.prepare(handle, &h, 0) != MMSYSERR_NOERROR) {
        free_stream(s);
        g_acm.close(handle, 0);
        return nullptr;
    }
    return s;
}

bool audio_codec_convert(AudioCodecStream* s, const uint8_t* input, int32_t length, bool last,
                         AudioCodecStep* step) {
    if (length < 0 || length > AUDIO_CODEC_STEP_INPUT) return false;
    ACMSTREAMHEADER& h = s->header;
    if (length > 0) std::memcpy(s->input, input, static_cast<size_t>(length));
    h.cbSrcLength = static_cast<DWORD>(length);
    h.cbDstLength = s->output_capacity;
    h.cbSrcLengthUsed = 0;
    h.cbDstLengthUsed = 0;
    // The last step drops the block-align flag so that a partial block at the end is taken and the
    // codec can flush what it holds.
    DWORD flags = last ? ACM_STREAMCONVERTF_END : ACM_STREAMCONVERTF_BLOCKALIGN;
    if (!s->started) flags |= ACM_STREAMCONVERTF_START;
    // Set before the conversion, so a failed first step is not followed by a second start.
    s->started = true;
    if (g_acm.convert(s->handle, &h, flags) != MMSYSERR_NOERROR) return false;
    step->used = static_cast<int32_t>(h.cbSrcLengthUsed > DWORD(length) ? DWORD(length) : h.cbSrcLengthUsed);
    // Borrowed from the stream: the next step overwrites it and closing frees it.
    step->output = s->output;
    step->produced =
        static_cast<int32_t>(h.cbDstLengthUsed > s->output_capacity ? s->output_capacity : h.cbDstLengthUsed);
    return true;
}

void audio_codec_close(AudioCodecStream* s) {
    if (!s) return;
    // The header must be unprepared with the lengths it was prepared with, and each conversion has
    // changed them.
    s->header.cbSrcLength = AUDIO_CODEC_STEP_INPUT;
    s->header.cbDstLength = s->output_capacity;
    g_acm.unprepare(s->handle, &s->header, 0);
    g_acm.close(s->handle, 0);
    free_stream(s);
}

} // namespace kuvix::platform
