// The serial port table over the host's scriptable devices: the open sequence, the settings rules, the
// data masks and the modem lines.
#include <gtest/gtest.h>

#include <string>

#include "devices/serial/serial_ports.h"
#include "foundation/memory.h"
#include "platform/host_serial.h"

namespace kuvix::test {
namespace {

using platform::HostSerialDevice;
using platform::SerialSettings;

// Goes by length, not by a closing zero, so texts with zero bytes and bytes above 127 arrive
// whole. The tests of masking and of the single write depend on it.
TextString txt(const std::string& s) {
    return text_from_chars(s.data(), static_cast<ptrdiff_t>(s.size()));
}
std::string str(const TextString& t) {
    return std::string(t.chars(), static_cast<size_t>(t.length()));
}

// A device as a driver might leave it: flow control on, the modem outputs driven, an end-of-file
// character.
SerialSettings untidy() {
    // The baud rate is one that opening must keep, and it differs from the 1200 that a closed port
    // reports, so the two cannot be confused. The flags, line controls and end-of-file character
    // are nonzero so that clearing them shows.
    SerialSettings s;
    s.baud = 19200;
    s.data_bits = 8;
    s.cts_flow = s.dsr_flow = s.dsr_sensitive = true;
    s.xon_xoff_in = s.xon_xoff_out = s.null_strip = s.abort_on_error = true;
    s.dtr_control = 1;
    s.rts_control = 2;
    s.eof_char = 26;
    return s;
}

// The port table and the scripted devices are global and outlive a test, so both are emptied
// before and after each one. Without that, entry numbers such as 0 for the first open would depend
// on the tests run earlier.
class SerialTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(memory_init());
        // Ports are closed before the devices are reset, because open entries in the table still
        // hold handles to those devices.
        serial_close_all();
        platform::host_serial_reset();
    }
    void TearDown() override {
        serial_close_all();
        platform::host_serial_reset();
    }
    // A device opened as the current port, its counters cleared.
    HostSerialDevice& opened(const std::string& name = "COM3", const SerialSettings& s = untidy()) {
        HostSerialDevice& d = platform::host_serial_add(name, s);
        EXPECT_GE(serial_open_port(txt(name)), 0);
        // Opening itself purges, and writes the settings when they are untidy. Clearing the
        // counters here lets a test count only what its own calls cause.
        d.writes = d.purges = d.settings_writes = 0;
        return d;
    }
};

TEST_F(SerialTest, OpenNormalisesTheNameAndSetsUpThePort) {
    HostSerialDevice& d = platform::host_serial_add("COM7", untidy());
    // Blanks and tabs go, even inside the name, and letters become capitals, so this opens COM7.
    // The table is empty, so it takes entry 0.
    EXPECT_EQ(serial_open_port(txt("  co m 7\t")), 0);
    EXPECT_TRUE(d.open);
    EXPECT_EQ(d.input_buffer, 1010);
    EXPECT_EQ(d.output_buffer, 64);
    EXPECT_EQ(d.event_mask, 0u);
    EXPECT_EQ(d.timeouts.interval, 100u);
    EXPECT_EQ(d.timeouts.read_per_byte, 100u);
    EXPECT_EQ(d.timeouts.read_constant, 0u);
    EXPECT_EQ(d.timeouts.write_per_byte, 100u);
    EXPECT_EQ(d.timeouts.write_constant, 0u);
    // The untidy settings were normalised and written once; what the device holds is the table's.
    EXPECT_EQ(d.settings_writes, 1);
    EXPECT_GE(d.purges, 1);
    const SerialSettings& s = d.settings;
    EXPECT_TRUE(s.binary && s.error_replace);
    EXPECT_EQ(s.error_char, 255);
    EXPECT_FALSE(s.cts_flow || s.dsr_flow || s.dsr_sensitive || s.xon_xoff_in || s.xon_xoff_out);
    EXPECT_FALSE(s.null_strip || s.abort_on_error);
    EXPECT_EQ(s.dtr_control, 0);
    EXPECT_EQ(s.rts_control, 0);
    EXPECT_EQ(s.eof_char, 0);
    EXPECT_EQ(s.baud, 19200u);
    EXPECT_TRUE(g_serial.ports[0].settings == d.settings);
    EXPECT_EQ(serial_baud(), 19200u);
    // Exclusive: the same port a second time fails, and leaves the first as it was, even where the
    // system would let the process open it again.
    int32_t calls = platform::host_serial_open_calls();
    // The count of open calls stays the same, so the refusal comes from the table before the host
    // is asked.
    EXPECT_EQ(serial_open_port(txt("COM7")), -1);
    EXPECT_EQ(platform::host_serial_open_calls(), calls);
    EXPECT_TRUE(d.open);
    EXPECT_EQ(g_serial.current, 0);
}

TEST_F(SerialTest, SettingsAlreadyNormalAreNotWrittenAgain) {
    HostSerialDevice& first = platform::host_serial_add("COM1", untidy());
    ASSERT_EQ(serial_open_port(txt("COM1")), 0);
    // What the first device holds after opening is by definition normal, so it serves as the
    // second one's starting state without listing the fields again.
    SerialSettings tidy = first.settings;
    serial_close_port(0);
    HostSerialDevice& second = platform::host_serial_add("COM2", tidy);
    ASSERT_EQ(serial_open_port(txt("com2")), 0);
    EXPECT_EQ(second.settings_writes, 0);
}

TEST_F(SerialTest, NamesThatAreNoPortGiveMinusOneAndLeaveTheTableAlone) {
    opened("COM4");
    HostSerialDevice& nul = platform::host_serial_add("NUL");
    // A device that exists but whose settings cannot be read is no serial port. Opening it has to
    // fail and leave it closed, as checked after the loop.
    nul.settings_readable = false;
    // Two spellings of the device without settings, a port that does not exist, and two names with
    // nothing left once blanks are dropped. COM4 keeps entry 0 and stays current, and entry 1
    // stays free throughout.
    for (const char* name : {"NUL", "nul ", "COM5", "", "   "}) {
        EXPECT_EQ(serial_open_port(txt(name)), -1) << name;
        EXPECT_EQ(g_serial.current, 0) << name;
        EXPECT_EQ(g_serial.ports[1].handle, nullptr) << name;
    }
    EXPECT_FALSE(nul.open);
    EXPECT_EQ(nul.settings_writes, 0);
}

TEST_F(SerialTest, SixtyFourPortsAtMostAndTheSixtyFifthDoesNotTouchTheDevice) {
    // All 65 devices exist from the start, so when the last one is refused it is for want of an
    // entry and not for want of a device.
    for (int i = 0; i < 65; ++i) platform::host_serial_add("COM" + std::to_string(i + 1));
    for (int i = 0; i < 64; ++i) ASSERT_EQ(serial_open_port(txt("COM" + std::to_string(i + 1))), i);
    EXPECT_EQ(g_serial.current, 63);
    int32_t calls = platform::host_serial_open_calls();
    EXPECT_EQ(serial_open_port(txt("COM65")), -1);
    EXPECT_EQ(platform::host_serial_open_calls(), calls);
    // Closing one frees its entry for the next open; the current port stays where it was.
    serial_close_port(10);
    EXPECT_EQ(g_serial.current, 63);
    // The lowest free entry is reused, here the 10 just closed, and a successful open makes it
    // current, moving from 63.
    EXPECT_EQ(serial_open_port(txt("COM65")), 10);
    EXPECT_EQ(g_serial.current, 10);
}

TEST_F(SerialTest, SelectingAClosedPortKeepsTheCurrentOne) {
    opened("COM1");
    opened("COM2");
    EXPECT_EQ(g_serial.current, 1);
    // Entry 5 is in the table but closed; the other three lie outside its range of 0 to 63. Both
    // kinds are ignored without a change.
    for (int32_t index : {5, -1, 64, 1000}) {
        serial_select(index);
        EXPECT_EQ(g_serial.current, 1) << index;
    }
    serial_select(0);
    EXPECT_EQ(g_serial.current, 0);
}

TEST_F(SerialTest, APortThatIsNotOpenGivesTheDefaultsAndIgnoresWriters) {
    HostSerialDevice& d = opened("COM1");
    // Input and modem lines are set while the port is open, so the zeros and falses read later
    // come from the port being closed and not from a device with nothing to give.
    d.input = {7, 8};
    d.modem_status = platform::SERIAL_CTS_ON | platform::SERIAL_DSR_ON;
    serial_close_port(0);
    EXPECT_FALSE(d.open);
    // Closing does not move the current port, so every call below acts on the closed entry 0.
    EXPECT_EQ(g_serial.current, 0);
    serial_set_baud(9600);
    serial_set_data_bits(7);
    serial_set_parity(2);
    serial_set_two_stop_bits(true);
    serial_send_byte(65);
    serial_send_text(txt("abc"));
    serial_set_rts(true);
    serial_set_dtr(true);
    EXPECT_EQ(serial_baud(), 1200u);
    EXPECT_EQ(serial_data_bits(), 8);
    EXPECT_EQ(serial_parity(), 0);
    EXPECT_FALSE(serial_two_stop_bits());
    EXPECT_EQ(serial_receive_byte(), 0);
    EXPECT_EQ(str(serial_receive_text()), "");
    EXPECT_FALSE(serial_has_input());
    EXPECT_FALSE(serial_cts());
    EXPECT_FALSE(serial_dsr());
    EXPECT_EQ(d.writes + d.settings_writes, 0);
    EXPECT_FALSE(d.rts || d.dtr);
}

TEST_F(SerialTest, SettersClampAndApplyWithPurgeWriteAndReadBack) {
    // Setters take a double, as a program's numbers come, while getters give whole numbers, so the
    // rows can hold fractions and values out of range.
    struct Case {
        void (*set)(double);
        double value;
        int32_t (*get)();
        int32_t expected;
    };
    // Data bits are rounded and then held between 5 and 8: 6.6 gives 7 and 4 gives 5. Parity is
    // not held to the nearest value: 7 and -1 both become 0, no parity. The rows share one port,
    // and each refused parity follows a valid one, so the fall to 0 is a visible change.
    const Case cases[] = {
        {serial_set_data_bits, 9, serial_data_bits, 8},   {serial_set_data_bits, 4, serial_data_bits, 5},
        {serial_set_data_bits, 6.6, serial_data_bits, 7}, {serial_set_parity, 2, serial_parity, 2},
        {serial_set_parity, 7, serial_parity, 0},         {serial_set_parity, 4, serial_parity, 4},
        {serial_set_parity, -1, serial_parity, 0},
    };
    HostSerialDevice& d = opened();
    for (const Case& c : cases) {
        c.set(c.value);
        EXPECT_EQ(c.get(), c.expected) << c.value;
    }
    // The last row left parity at 0, and the check goes on and off together with the parity.
    EXPECT_FALSE(d.settings.parity_check);
    serial_set_parity(3);
    EXPECT_TRUE(d.settings.parity_check);
    EXPECT_EQ(d.settings.parity, 3);
    serial_set_baud(9600.4);
    EXPECT_EQ(serial_baud(), 9600u);
    EXPECT_EQ(d.settings.baud, 9600u);
    // Each change purged before it wrote; what the table holds is what the device read back.
    EXPECT_EQ(d.purges, d.settings_writes);
}

TEST_F(SerialTest, AnUnchangedValueIsNotAppliedAgain) {
    HostSerialDevice& d = opened();
    serial_set_baud(9600);
    serial_set_data_bits(7);
    serial_set_two_stop_bits(true);
    // Counted after the three real changes, so any later rise comes from a repeated value.
    int32_t writes = d.settings_writes, purges = d.purges;
    // Applying settings purges the port, which would throw away received bytes. These three stand
    // for input that a program must not lose by setting the same value again.
    d.input = {1, 2, 3};
    serial_set_baud(9600);
    serial_set_data_bits(7);
    // The comparison is made after rounding: 7.2 becomes 7, which is already set.
    serial_set_data_bits(7.2);
    serial_set_parity(0);
    serial_set_two_stop_bits(true);
    EXPECT_EQ(d.settings_writes, writes);
    EXPECT_EQ(d.purges, purges);
    EXPECT_EQ(d.input.size(), 3u); // nothing discarded
}

TEST_F(SerialTest, TwoStopBitsAreOneAndAHalfWithFiveDataBits) {
    HostSerialDevice& d = opened();
    // The stop bits are worked out anew whenever the data bits change, in both directions: five
    // bits with two stop bits asked for give one and a half, eight give two, and five again give
    // one and a half.
    serial_set_data_bits(5);
    serial_set_two_stop_bits(true);
    EXPECT_EQ(d.settings.stop_bits, STOP_ONE_AND_HALF);
    EXPECT_TRUE(serial_two_stop_bits());
    serial_set_data_bits(8);
    EXPECT_EQ(d.settings.stop_bits, STOP_TWO);
    serial_set_data_bits(5);
    EXPECT_EQ(d.settings.stop_bits, STOP_ONE_AND_HALF);
    serial_set_two_stop_bits(false);
    EXPECT_EQ(d.settings.stop_bits, STOP_ONE);
    EXPECT_FALSE(serial_two_stop_bits());
}

TEST_F(SerialTest, ADeviceThatReadsOneAndAHalfBackAsTwoStillHasMoreThanOneStopBit) {
    HostSerialDevice& d = opened();
    // The device accepts one and a half but reports two, and the table takes what is read back.
    // The getter must therefore mean more than one stop bit, not one particular setting.
    d.one_and_half_reads_as_two = true;
    serial_set_data_bits(5);
    serial_set_two_stop_bits(true);
    EXPECT_EQ(d.settings.stop_bits, STOP_TWO);
    EXPECT_TRUE(serial_two_stop_bits());
    // Eight data bits then want two, which the device already has: only the bits change.
    serial_set_data_bits(8);
    EXPECT_EQ(d.settings.data_bits, 8);
    EXPECT_EQ(d.settings.stop_bits, STOP_TWO);
}

TEST_F(SerialTest, TheParityCheckIsKeptAsSetWhenTheDeviceReadsItBackOff) {
    HostSerialDevice& d = opened();
    // The device reports the check off even after it was set. If the table took that over, setting
    // parity 2 again would look like a change and would write and purge each time.
    d.parity_check_reads_off = true;
    serial_set_parity(2);
    EXPECT_EQ(serial_parity(), 2);
    int32_t writes = d.settings_writes;
    serial_set_parity(2);
    EXPECT_EQ(d.settings_writes, writes);
    serial_set_parity(0);
    EXPECT_EQ(serial_parity(), 0);
    EXPECT_FALSE(d.settings.parity_check);
}

TEST_F(SerialTest, SettingsThatCannotBeReadBackFallToTheDefaults) {
    HostSerialDevice& d = opened();
    // Turned off after opening, so the write goes out but reading back fails. The whole entry then
    // falls to the defaults, not just the baud rate: 1200 is neither the 9600 asked for nor the
    // 19200 from before.
    d.settings_readable = false;
    serial_set_baud(9600);
    EXPECT_EQ(serial_baud(), 1200u);
    EXPECT_EQ(serial_data_bits(), 8);
    EXPECT_EQ(serial_parity(), 0);
    EXPECT_FALSE(serial_two_stop_bits());
}

TEST_F(SerialTest, BytesAreMaskedToTheDataBitsBothWays) {
    HostSerialDevice& d = opened();
    serial_set_data_bits(7);
    // With seven bits the mask is 0x7F: 200 is 0xC8 and goes out as 0x48, -1 as 0x7F, and 65.6 is
    // rounded first to 66, 0x42. In the text, 0xE9 becomes 0x69 and z passes unchanged.
    serial_send_byte(200);
    serial_send_byte(-1);
    serial_send_byte(65.6);
    serial_send_text(txt("\xE9z"));
    EXPECT_EQ(d.output, (std::vector<uint8_t>{0x48, 0x7F, 0x42, 0x69, 0x7A}));
    d.input = {0xC1, 0xFF};
    // Reading masks as well, so 0xC1 arrives as 0x41.
    EXPECT_EQ(serial_receive_byte(), 0x41);
    EXPECT_EQ(str(serial_receive_text()), "\x7F");
    serial_set_data_bits(8);
    d.output.clear();
    serial_send_byte(200);
    // With eight bits the mask still keeps only the low byte: 263 goes out as 7.
    serial_send_byte(256 + 7);
    d.input = {0xC1, 0xE9};
    EXPECT_EQ(serial_receive_byte(), 0xC1);
    EXPECT_EQ(str(serial_receive_text()), "\xE9");
    EXPECT_EQ(d.output, (std::vector<uint8_t>{200, 7}));
}

TEST_F(SerialTest, WithFiveOrSixDataBitsATextReadsAsLetters) {
    HostSerialDevice& d = opened();
    serial_set_data_bits(5);
    // Each call takes one byte. The mask for five bits is 0x1F, so 0x21 becomes 1; read as text it
    // gains 64 and is A, while read as a byte it stays 1.
    d.input = {0x01, 0x21, 0x21};
    EXPECT_EQ(str(serial_receive_text()), "A");
    EXPECT_EQ(serial_receive_byte(), 1);
    EXPECT_EQ(str(serial_receive_text()), "A");
    EXPECT_EQ(str(serial_receive_text()), "@"); // time-out: code 0 plus 64
    serial_set_data_bits(6);
    d.input = {0x3F};
    // Six bits reach 63 at most, and 63 plus 64 is 127.
    EXPECT_EQ(str(serial_receive_text()), "\x7F");
    serial_set_data_bits(8);
    EXPECT_EQ(str(serial_receive_text()), ""); // time-out
    EXPECT_EQ(serial_receive_byte(), 0);
}

TEST_F(SerialTest, ATextGoesOutInOneWrite) {
    HostSerialDevice& d = opened();
    std::string big(65536, 'x');
    // As 31 is odd, the bytes run through all 256 values, zero included and first of all. A send
    // that stopped at a zero byte would lose the whole text.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31);
    serial_send_text(txt(big));
    EXPECT_EQ(d.writes, 1);
    EXPECT_EQ(std::string(d.output.begin(), d.output.end()), big);
    serial_set_data_bits(6);
    serial_send_text(txt(big));
    // Masking must not split the text: the masked bytes also leave in a single write.
    EXPECT_EQ(d.writes, 2);
    ASSERT_EQ(d.output.size(), 2 * big.size());
    // The output was not cleared, so the masked copy starts after the first 65536 bytes.
    for (size_t i = 0; i < big.size(); ++i) ASSERT_EQ(d.output[big.size() + i], uint8_t(big[i]) & 0x3F) << i;
    serial_send_text(txt(""));
    EXPECT_EQ(d.writes, 2);
}

TEST_F(SerialTest, ReceivedTellsWhetherAByteIsWaiting) {
    HostSerialDevice& d = opened();
    EXPECT_FALSE(serial_has_input());
    // Placed straight on the device with no serial call in between, so the answer has to come from
    // the device each time and not from a remembered state.
    d.input = {5};
    EXPECT_TRUE(serial_has_input());
    serial_receive_byte();
    EXPECT_FALSE(serial_has_input());
}

TEST_F(SerialTest, ModemOutputsRecordTheirModeWithoutAPurgeAndSwitchAtOnce) {
    HostSerialDevice& d = opened();
    // One waiting byte shows that, unlike a change of baud rate or data bits, switching a line
    // discards no input.
    d.input = {1};
    serial_set_rts(true);
    EXPECT_TRUE(d.rts);
    EXPECT_EQ(d.settings.rts_control, LINE_ENABLED);
    EXPECT_EQ(d.settings_writes, 1);
    serial_set_dtr(true);
    EXPECT_TRUE(d.dtr);
    EXPECT_EQ(d.settings.dtr_control, LINE_ENABLED);
    EXPECT_EQ(d.settings_writes, 2);
    serial_set_rts(false);
    EXPECT_FALSE(d.rts);
    EXPECT_EQ(d.settings.rts_control, LINE_DISABLED);
    EXPECT_EQ(d.settings.dtr_control, LINE_ENABLED);
    EXPECT_EQ(d.purges, 0);
    EXPECT_EQ(d.input.size(), 1u);
    // The line is set again even when its mode is already recorded.
    d.dtr = false;
    serial_set_dtr(true);
    EXPECT_TRUE(d.dtr);
    EXPECT_EQ(d.settings_writes, 3);
}

TEST_F(SerialTest, CtsAndDsrComeFromTheModemStatus) {
    HostSerialDevice& d = opened();
    struct Case {
        uint32_t status;
        bool cts, dsr;
    };
    // The last two rows set whole halves of the byte, so each line has to be picked out by its own
    // bit and not by comparing the status as a whole.
    for (Case c :
         {Case{0, false, false}, Case{platform::SERIAL_CTS_ON, true, false},
          Case{platform::SERIAL_DSR_ON, false, true}, Case{0xF0, true, true}, Case{0x0F, false, false}}) {
        d.modem_status = c.status;
        EXPECT_EQ(serial_cts(), c.cts) << c.status;
        EXPECT_EQ(serial_dsr(), c.dsr) << c.status;
    }
    // A device without modem lines (a pty) reads them off, and setting them fails quietly.
    d.lines_supported = false;
    EXPECT_FALSE(serial_cts());
    EXPECT_FALSE(serial_dsr());
    serial_set_rts(true);
    // The mode is still recorded in the settings although the line itself cannot be driven.
    EXPECT_EQ(d.settings.rts_control, LINE_ENABLED);
}

} // namespace
} // namespace kuvix::test
