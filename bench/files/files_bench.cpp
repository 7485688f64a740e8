// Writes 10 MB to a file and reads it back, as single bytes and as doubles, four ways side by side:
//   element  the file elements' exec functions, called through exec items as a program runs them;
//   channel  the channel operations directly (what the resource readers and writers use);
//   stdio    the C run-time's buffered stdio (fputc/fgetc, fwrite/fread of 8 bytes);
// and prints the times with the ratio of each to stdio. Files go to the current directory.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "compiler/elements.h"
#include "devices/files/file_channels.h"
#include "devices/files/file_exec.h"
#include "exec/exec.h"
#include "foundation/memory.h"

using namespace kuvix;

namespace {

// Each of the six runs below writes its file, reads it back from the start and returns both times
// with the sum of the values read. Within a kind, all three ways write the same values, so their
// sums must agree. main takes each run through best, and report sets the results beside stdio's.
// The element and channel runs share the state in g_files, so each closes the channels after
// writing and again after reading.
constexpr int32_t BYTES = 10 * 1024 * 1024;
// 1,310,720 values; the division leaves no remainder, so both kinds move the same 10,485,760
// bytes.
constexpr int32_t DOUBLES = BYTES / 8;

using Clock = std::chrono::steady_clock;

// The steady clock does not jump when the system time is set, so a difference cannot come out
// negative.
double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Timing {
    double write, read;
    // Sum of the values read back, which also keeps the reads from being optimised away. It starts
    // at 0 through Timing t{}. Both sums are exact in a double: 40,960 rounds of 0 to 255 give
    // 1,336,934,400, and the halves give 429,496,401,920.
    double checksum;
};

// An exec item with one number operand, as the compiler lays it out.
struct CommandWithNumber {
    // The command comes first and its operand directly after it; the command's size of 2 covers
    // both items.
    ExecItem items[2] = {};
    explicit CommandWithNumber(CommandFn fn) {
        items[0].fn = fn;
        items[1].fn = exec_number_constant;
    }
    void run(double value) {
        set_item_number(items[1], value);
        items[0].size = 2;
        items[1].size = 1;
        run_command(items);
    }
};

double run_number_item(const ExecItem& item) {
    return run_number(&item);
}

// Timing runs from naming the file until the channels are closed, so opening and closing count as
// they do in the stdio runs. The exec items are built outside the timed write part.
Timing element_bytes() {
    Timing t{};
    CommandWithNumber write(item_fn<exec_write_uint8>.command);
    auto start = Clock::now();
    files_set_write_name(text_from_chars("bench_element.bin"));
    for (int32_t i = 0; i < BYTES; ++i) write.run(i & 255);
    files_close_channels();
    t.write = seconds_since(start);
    ExecItem read = {{}, 0, -1, 1};
    read.fn = item_fn<exec_read_uint8>;
    start = Clock::now();
    files_set_read_name(text_from_chars("bench_element.bin"));
    for (int32_t i = 0; i < BYTES; ++i) t.checksum += run_number_item(read);
    files_close_channels();
    t.read = seconds_since(start);
    return t;
}

Timing element_doubles() {
    Timing t{};
    CommandWithNumber write(item_fn<exec_write_double>.command);
    auto start = Clock::now();
    files_set_write_name(text_from_chars("bench_element.bin"));
    for (int32_t i = 0; i < DOUBLES; ++i) write.run(i * 0.5);
    files_close_channels();
    t.write = seconds_since(start);
    ExecItem read = {{}, 0, -1, 1};
    read.fn = item_fn<exec_read_double>;
    start = Clock::now();
    files_set_read_name(text_from_chars("bench_element.bin"));
    for (int32_t i = 0; i < DOUBLES; ++i) t.checksum += run_number_item(read);
    files_close_channels();
    t.read = seconds_since(start);
    return t;
}

// The cast keeps the low 8 bits, as i & 255 does in the other two ways: 256 is written as 0.
Timing channel_bytes() {
    Timing t{};
    auto start = Clock::now();
    files_set_write_name(text_from_chars("bench_channel.bin"));
    for (int32_t i = 0; i < BYTES; ++i) file_write_byte(static_cast<uint8_t>(i));
    files_close_channels();
    t.write = seconds_since(start);
    start = Clock::now();
    files_set_read_name(text_from_chars("bench_channel.bin"));
    for (int32_t i = 0; i < BYTES; ++i) t.checksum += file_read_byte();
    files_close_channels();
    t.read = seconds_since(start);
    return t;
}

Timing channel_doubles() {
    Timing t{};
    auto start = Clock::now();
    files_set_write_name(text_from_chars("bench_channel.bin"));
    for (int32_t i = 0; i < DOUBLES; ++i) {
        double d = i * 0.5;
        file_write_bytes(&d, 8);
    }
    files_close_channels();
    t.write = seconds_since(start);
    start = Clock::now();
    files_set_read_name(text_from_chars("bench_channel.bin"));
    for (int32_t i = 0; i < DOUBLES; ++i) {
        double d;
        file_read_bytes(&d, 8);
        t.checksum += d;
    }
    files_close_channels();
    t.read = seconds_since(start);
    return t;
}

// fclose lies inside the timed part because it writes out what stdio still holds in its buffer.
Timing stdio_bytes() {
    Timing t{};
    auto start = Clock::now();
    FILE* f = std::fopen("bench_stdio.bin", "wb");
    for (int32_t i = 0; i < BYTES; ++i) std::fputc(i & 255, f);
    std::fclose(f);
    t.write = seconds_since(start);
    start = Clock::now();
    f = std::fopen("bench_stdio.bin", "rb");
    // At a premature end fgetc returns -1, which lowers the sum and shows up as a mismatch.
    for (int32_t i = 0; i < BYTES; ++i) t.checksum += std::fgetc(f);
    std::fclose(f);
    t.read = seconds_since(start);
    return t;
}

Timing stdio_doubles() {
    Timing t{};
    auto start = Clock::now();
    FILE* f = std::fopen("bench_stdio.bin", "wb");
    for (int32_t i = 0; i < DOUBLES; ++i) {
        double d = i * 0.5;
        std::fwrite(&d, 8, 1, f);
    }
    std::fclose(f);
    t.write = seconds_since(start);
    start = Clock::now();
    f = std::fopen("bench_stdio.bin", "rb");
    for (int32_t i = 0; i < DOUBLES; ++i) {
        double d = 0;
        // A short file ends the loop early and leaves the sum too small.
        if (std::fread(&d, 8, 1, f) != 1) break;
        t.checksum += d;
    }
    std::fclose(f);
    t.read = seconds_since(start);
    return t;
}

// The best of several rounds of each, so that a busy moment of the machine does not decide.
Timing best(Timing (*run)(), int rounds) {
    // The first round also supplies the checksum that is kept. Write and read minima are taken
    // separately and may come from different rounds.
    Timing b = run();
    for (int i = 1; i < rounds; ++i) {
        Timing t = run();
        if (t.write < b.write) b.write = t.write;
        if (t.read < b.read) b.read = t.read;
    }
    return b;
}

// A ratio of 2.00x means twice stdio's time.
void report(const char* kind, const Timing& element, const Timing& channel, const Timing& stdio) {
    std::printf("%-7s %-6s element %7.1f ms (%.2fx)  channel %7.1f ms (%.2fx)  stdio %7.1f ms\n", kind,
                "write", element.write * 1000, element.write / stdio.write, channel.write * 1000,
                channel.write / stdio.write, stdio.write * 1000);
    std::printf("%-7s %-6s element %7.1f ms (%.2fx)  channel %7.1f ms (%.2fx)  stdio %7.1f ms\n", kind,
                "read", element.read * 1000, element.read / stdio.read, channel.read * 1000,
                channel.read / stdio.read, stdio.read * 1000);
    // Exact comparison is right here, since the sums carry no rounding.
    if (element.checksum != stdio.checksum || channel.checksum != stdio.checksum || g_files.error)
        std::printf("%-7s MISMATCH: checksums %.0f %.0f %.0f, error flag %d\n", kind, element.checksum,
                    channel.checksum, stdio.checksum, g_files.error);
}

} // namespace

int main(int argc, char** argv) {
    memory_init();
    int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    // atoi gives 0 for text that is no number, so that too means one round.
    if (rounds < 1) rounds = 1;
    std::printf("10 MB written and read back, best of %d rounds; (ratio to stdio, lower is faster)\n",
                rounds);
    // C++ leaves the order of these three calls open; each way has its own file name, so any order
    // works.
    report("uint8", best(element_bytes, rounds), best(channel_bytes, rounds), best(stdio_bytes, rounds));
    report("double", best(element_doubles, rounds), best(channel_doubles, rounds),
           best(stdio_doubles, rounds));
    // Closing comes before the removes, since Windows can refuse to delete an open file.
    files_close_all();
    std::remove("bench_element.bin");
    std::remove("bench_channel.bin");
    std::remove("bench_stdio.bin");
    std::fflush(stdout);
    // The exit code follows the error flag alone; a checksum mismatch is only printed.
    return g_files.error ? 1 : 0;
}
