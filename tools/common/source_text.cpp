/*
 * Text and file helpers: base64 both ways, code page conversion through iconv, a number syntax
 * test, and whole-file reading and writing. Failures come back as false, with a byte offset or
 * message where the caller needs one. Both conversion directions go through one iconv loop, and
 * the only state kept between calls is the per-code-page table of decoded bytes.
 */
#include "tools/common/source_text.h"

#include <cctype>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iconv.h>
#include <map>
#include <unistd.h>

namespace kuvix::tools {

namespace {
const char B64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string iconv_name(uint32_t code_page) {
    return "CP" + std::to_string(code_page);
}

// If no converter opens, bad is 0, the same as for a fault in the first byte; code_page_known
// tells the two apart. When a conversion stops midway, out keeps what was converted before it.
bool convert(const std::string& from, const std::string& to, const std::string& in, std::string& out,
             size_t& bad) {
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        bad = 0;
        return false;
    }
    out.clear();
    std::vector<char> inbuf(in.begin(), in.end());
    char* ip = inbuf.data();
    size_t ileft = inbuf.size();
    char buf[256];
    bool ok = true;
    while (ileft > 0) {
        char* op = buf;
        size_t oleft = sizeof buf;
        size_t r = iconv(cd, &ip, &ileft, &op, &oleft);
        out.append(buf, static_cast<size_t>(op - buf));
        // E2BIG only means the 256-byte buffer filled up; iconv has advanced ip and ileft, so the
        // next round resumes there with an empty buffer.
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            ok = false;
            bad = static_cast<size_t>(ip - inbuf.data());
            break;
        }
    }
    iconv_close(cd);
    return ok;
}
} // namespace

// Three bytes become four characters, with '=' standing in for missing ones: the single byte 0x4D
// gives indexes 19 and 16, so "TQ==".
std::string base64_encode(const uint8_t* d, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; i += 3) {
        uint32_t v = uint32_t(d[i]) << 16;
        if (i + 1 < n) v |= uint32_t(d[i + 1]) << 8;
        if (i + 2 < n) v |= d[i + 2];
        s += B64[(v >> 18) & 63];
        s += B64[(v >> 12) & 63];
        s += i + 1 < n ? B64[(v >> 6) & 63] : '=';
        s += i + 2 < n ? B64[v & 63] : '=';
    }
    return s;
}

bool base64_decode(const std::string& text, std::vector<uint8_t>& out) {
    out.clear();
    uint32_t v = 0;
    int bits = 0, pad = 0, count = 0;
    for (char c : text) {
        if (c == ' ' || c == '\t') continue;
        int x;
        if (c == '=') {
            ++pad, ++count;
            continue;
        }
        // Once padding has begun, only more '=' or blanks may follow.
        if (pad) return false;
        const char* p = std::strchr(B64, c);
        // strchr also matches the terminator of B64, so a NUL in the text would otherwise pass as
        // index 64.
        if (!p || c == '\0') return false;
        x = static_cast<int>(p - B64);
        v = (v << 6) | static_cast<uint32_t>(x);
        bits += 6;
        ++count;
        // Old bits may shift out of v, since only the low bits count: "TQ==" reaches 12 bits,
        // emits 0x4D and drops the last 4.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(v >> bits));
        }
    }
    return count % 4 == 0 && pad <= 2;
}

bool utf8_to_code_page(const std::string& utf8, uint32_t code_page, std::string& out, size_t& bad) {
    return convert("UTF-8", iconv_name(code_page), utf8, out, bad);
}

// The first call for a code page converts all 256 bytes and caches them; an empty entry marks a
// byte with no conversion.
bool code_page_byte_to_utf8(uint8_t byte, uint32_t code_page, std::string& out) {
    static std::map<uint32_t, std::vector<std::string>> tables;
    auto it = tables.find(code_page);
    if (it == tables.end()) {
        std::vector<std::string> t(256);
        for (int b = 0; b < 256; ++b) {
            std::string s;
            size_t bad;
            if (convert(iconv_name(code_page), "UTF-8", std::string(1, static_cast<char>(b)), s, bad))
                t[b] = s;
        }
        it = tables.emplace(code_page, std::move(t)).first;
    }
    out = it->second[byte];
    return !out.empty();
}

bool code_page_known(uint32_t code_page) {
    iconv_t cd = iconv_open("UTF-8", iconv_name(code_page).c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(cd);
    return true;
}

bool read_file(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return !f.bad();
}

bool write_file_atomic(const std::string& path, const void* data, size_t size, std::string& error) {
    // The temporary sits beside the target, so the rename stays within one directory, and the
    // process id separates concurrent runs.
    std::string tmp = path + ".tmp" + std::to_string(getpid());
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        error = "cannot create " + tmp + ": " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(data, 1, size, f) == size;
    // fclose comes first in the condition so that it runs even after a short write; it also
    // flushes, so its failure counts.
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

// Digits are required on both sides of the point and after the exponent: "-1.5e-3" passes, while
// "1.", ".5" and "1e+5" fail.
bool is_number_literal(const std::string& s) {
    size_t i = 0;
    auto digits = [&]() {
        size_t start = i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
        return i > start;
    };
    if (i < s.size() && s[i] == '-') ++i;
    bool ok = digits();
    if (ok && i < s.size() && s[i] == '.') ++i, ok = digits();
    if (ok && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && s[i] == '-') ++i;
        ok = digits();
    }
    return ok && i == s.size();
}

} // namespace kuvix::tools
