// The rules of the network elements over a transport: names, numbers, values and messages.
#include "devices/network/net_session.h"

#include <cmath>
#include <cstring>
#include <string>

#include "devices/network/own_layer.h"
#include "executor/main_window.h"
#include "foundation/integers.h"
#include "platform/sockets.h"

namespace kuvix {

namespace {

// Keeps the network state of a program in a NetSession and drives a transport through its function
// table. The state is built up in order: an open connection, then a session joined or created,
// then an own player, then messages; giving up one level clears those that depend on it. The
// session and player lists are cached and asked for again once their countdowns, lowered by
// net_tick, have run out. Events leave the transport only through net_receive, which applies them
// to the state until it meets a message. Players settle their numbers among themselves by
// comparing identities, the lower identity keeping a disputed number.
constexpr NetId BASE_APPLICATION_ID = {0x4B, 0x75, 0x76, 0x69, 0x78, 0x4E, 0x65, 0x74,
                                       0x53, 0x65, 0x73, 0x73, 0x69, 0x6F, 0x6E, 0x01};

std::string bytes_of(const TextString& t) {
    // The length is passed along, so a byte 0 inside the text does not cut it short.
    return std::string(t.chars(), static_cast<size_t>(t.length()));
}
TextString text_of(const std::string& s) {
    return text_from_chars(s.data(), static_cast<ptrdiff_t>(s.size()));
}

TextString trimmed(TextString t) {
    t.trim_left();
    t.trim_right();
    return t;
}

TextString upper(TextString t) {
    t.to_upper();
    return t;
}

bool equal_ignoring_case(const TextString& a, const TextString& b) {
    return a.length() == b.length() && upper(a) == upper(b);
}

// One line per name, each followed by CR LF.
TextString lines_of(const std::vector<TextString>& names) {
    TextString t;
    for (const TextString& n : names) {
        t.append(n);
        t.append("\r\n");
    }
    return t;
}

// The index of the first name equal to name, else the first equal ignoring case, else -1.
int32_t find_name(const std::vector<TextString>& names, const TextString& name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<int32_t>(i);
    for (size_t i = 0; i < names.size(); ++i)
        if (equal_ignoring_case(names[i], name)) return static_cast<int32_t>(i);
    return -1;
}

// Service names as they are listed: trimmed, without a provider ending, "#" for none, made unique.
std::vector<TextString> connection_names(const char* list) {
    static const char* const ENDINGS[] = {" pro DirectPlay", " for DirectPlay", " f\xFCr DirectPlay"};
    std::vector<TextString> names;
    TextString all = text_from_chars(list);
    for (int32_t i = 0, n = all.line_count(); i < n; ++i) {
        TextString name = trimmed(all.line(i));
        // "TCP/IP for DirectPlay" becomes "TCP/IP". At most one ending is removed, and the text
        // before it is trimmed again.
        for (const char* ending : ENDINGS) {
            TextString e = text_from_chars(ending);
            if (name.length() >= e.length() && equal_ignoring_case(name.right(e.length()), e)) {
                name = trimmed(name.left(name.length() - e.length()));
                break;
            }
        }
        // An empty name could not be selected, because net_select_connection takes an empty text
        // as a wish for no connection.
        if (name.empty()) name = text_from_chars("#");
        // Every line adds exactly one name, blank ones included: the position in this list is the
        // index that net_select_connection passes to open.
        names.push_back(net_unique_name(name, names));
    }
    return names;
}

void reset_players(NetSession& s) {
    for (NetPlayerEntry& p : s.players) p = NetPlayerEntry{};
    s.own_number = -1;
    s.own_identity = 0;
    s.own_name = TextString();
    // The outgoing message starts with room for the header, which net_send fills in last;
    // net_append adds behind it.
    s.outgoing.assign(NET_HEADER, 0);
    s.incoming.clear();
    s.read_position = 0;
    // A countdown of 0 makes the next net_players ask the service again.
    s.player_countdown = 0;
}

int32_t lowest_free_number(const NetSession& s) {
    // Identity 0 marks a free entry. The result is -1 when all numbers are taken.
    for (int32_t n = 0; n < NET_PLAYERS; ++n)
        if (s.players[n].identity == 0) return n;
    return -1;
}

std::string number_data(int32_t number) {
    std::string data(4, '\0');
    for (int i = 0; i < 4; ++i)
        data[static_cast<size_t>(i)] = static_cast<char>(static_cast<uint32_t>(number) >> (8 * i));
    return data;
}

// A player's number is its data when that is exactly 4 bytes, read as unsigned; -1 otherwise.
int32_t number_of_data(const std::string& data) {
    if (data.size() != 4) return -1;
    uint32_t v = 0;
    // Starts at the highest byte, the reverse of number_data. Four bytes 0xFF give 4294967295,
    // which fails the range check below.
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(data[static_cast<size_t>(i)]);
    return v < static_cast<uint32_t>(NET_PLAYERS) ? static_cast<int32_t>(v) : -1;
}

void read_description(NetSession& s) {
    // Outside a session the description is kept, as it holds the values for a session yet to be
    // created.
    if (s.in_session) s.description = s.transport.description(s.transport.self);
}

void write_description(NetSession& s, const NetDescription& d) {
    // Setting a value to what it already is sends nothing.
    if (s.description == d) return;
    s.description = d;
    if (s.in_session && s.host) s.transport.set_description(s.transport.self, d);
}

// Setting a session value is the host's, or (outside a session) that of the session to be created.
bool may_set_values(const NetSession& s) {
    return !s.in_session || s.host;
}

// The player table again from the service. The own player keeps its number unless a player of a
// lower identity holds it too; then it takes the lowest free number and tells the others.
void refresh_players(NetSession& s) {
    // The short wait of 2 ticks holds when the service reports nobody; once it reports players,
    // the 9 below replaces it.
    s.player_countdown = 2;
    if (!s.in_session) return;
    std::vector<NetPlayerInfo> found;
    s.transport.players(s.transport.self, found);
    // The table is rebuilt from nothing, so players who have left drop out of it.
    for (NetPlayerEntry& p : s.players) p = NetPlayerEntry{};
    bool own_found = false;
    for (const NetPlayerInfo& info : found) {
        TextString name = trimmed(text_of(info.name));
        // The own player is not entered yet, since its number must first be checked against all
        // the others.
        if (info.identity == s.own_identity && s.own_identity != 0) {
            own_found = true;
            s.own_name = name;
            continue;
        }
        int32_t n = number_of_data(info.data);
        if (n < 0) continue;
        NetPlayerEntry& entry = s.players[n];
        // When two others claim one number, the lower identity gets the entry in whatever order
        // they are reported: of 7 and 9 it is 7.
        if (entry.identity != 0 && entry.identity < info.identity) continue;
        entry = {info.identity, name};
    }
    if (!found.empty()) s.player_countdown = 9;
    if (!own_found) {
        // An own player was set but the service no longer lists it, so it is forgotten along with
        // the messages being built or read.
        if (s.own_identity != 0) reset_players(s);
        return;
    }
    // With own identity 9 and number 2, a player 7 that also holds 2 forces a move to the lowest
    // free number. Against a player 12 the own player stays and takes over the entry below.
    uint32_t holder = s.own_number >= 0 ? s.players[s.own_number].identity : 0;
    if (s.own_number < 0 || (holder != 0 && holder < s.own_identity)) {
        s.own_number = lowest_free_number(s);
        // With no number free, own_number stays -1 and the own player is missing from the table
        // until a later refresh finds room.
        if (s.own_number < 0) return;
        s.transport.set_player(s.transport.self, {true, number_data(s.own_number), bytes_of(s.own_name)});
    }
    s.players[s.own_number] = {s.own_identity, s.own_name};
}

std::vector<TextString> player_names(const NetSession& s, uint32_t except) {
    std::vector<TextString> names;
    for (const NetPlayerEntry& p : s.players)
        if (p.identity != 0 && p.identity != except) names.push_back(p.name);
    return names;
}

int32_t number_of_identity(const NetSession& s, uint32_t identity) {
    for (int32_t n = 0; n < NET_PLAYERS; ++n)
        if (s.players[n].identity == identity) return n;
    return -1;
}

void leave_session(NetSession& s) {
    if (s.in_session) {
        // The own player is withdrawn while the session still exists; only then is the session
        // left.
        s.transport.set_player(s.transport.self, {});
        s.transport.leave(s.transport.self);
    }
    // The description is not reset, so the values of the session just left carry over to the next
    // one created.
    reset_players(s);
    s.in_session = false;
    s.host = false;
    s.session_name = TextString();
    s.instance = NetId{};
    s.session_countdown = 0;
}

void drop_connection(NetSession& s) {
    if (s.connection < 0) return;
    // The session is left first, while the connection it runs over is still open.
    leave_session(s);
    s.transport.close(s.transport.self);
    s.connection = -1;
    s.sessions.clear();
    s.session_list = TextString();
}

void refresh_sessions(NetSession& s) {
    std::vector<NetSessionInfo> found;
    bool connected = s.transport.sessions(s.transport.self, found);
    // The next question waits 90 ticks without a connection, 2 when no session was found and 9
    // otherwise.
    s.session_countdown = !connected ? 90 : found.empty() ? 2 : 9;
    if (s.in_session) {
        bool listed = false;
        for (const NetSessionInfo& f : found) listed = listed || f.instance == s.instance;
        // The session this program is in is put first when the service does not report it, so the
        // list does not lack it.
        if (!listed) found.insert(found.begin(), {bytes_of(s.session_name), s.instance});
    }
    std::vector<TextString> names;
    s.sessions.clear();
    for (const NetSessionInfo& f : found) {
        TextString name = trimmed(text_of(f.name));
        if (name.empty()) name = text_from_chars("#");
        names.push_back(net_unique_name(name, names));
        // The stored name is the one made unique, because net_set_session searches these names for
        // what the program read in the list.
        s.sessions.push_back({bytes_of(names.back()), f.instance});
    }
    s.session_list = lines_of(names);
}

// The session's value halves: value k is half (k - 1) % 2 of field (k - 1) / 2.
uint32_t half_of(const NetDescription& d, int32_t number) {
    // Numbers 5 and 6 are the lower and upper half of fields[2]. The number must have passed
    // valid_number, or the index leaves the array.
    uint32_t field = d.fields[(number - 1) / 2];
    return (number - 1) % 2 == 0 ? field & 0xFFFF : field >> 16;
}
NetDescription with_half(NetDescription d, int32_t number, uint32_t half) {
    uint32_t& field = d.fields[(number - 1) / 2];
    // The other half stays as it is: with half 0x4000, a field 0x00050003 becomes 0x00054000 for
    // an odd number and 0x40000003 for an even one. half must fit in 16 bits.
    field = (number - 1) % 2 == 0 ? (field & 0xFFFF0000u) | half : (field & 0xFFFFu) | half << 16;
    return d;
}
bool valid_number(int32_t number) {
    return number >= 1 && number <= 8;
}

} // namespace

NetSession g_net;

NetId net_application_id(const char* title) {
    NetId id = BASE_APPLICATION_ID;
    for (int32_t i = 0; title != nullptr && title[i] != 0; ++i) {
        // The title's characters are added in turn to bytes 4 to 9, wrapping at 256, so the first
        // and the seventh both land in byte 4. Equal titles give equal ids, and a null or empty
        // title gives the base id.
        uint8_t& b = id[static_cast<size_t>(4 + i % 6)];
        b = static_cast<uint8_t>(b + static_cast<uint8_t>(title[i]));
    }
    return id;
}

NetSession& net_default() {
    // The layer is static because the transport made from it is used long after this call returns.
    static OwnLayer layer;
    if (g_net.transport.self == nullptr) {
        // The title is read once, at the first use; changing it later does not change the id.
        layer.config.application = net_application_id(program_title());
        layer.config.loopback_only = platform::discovery_loopback_only();
        g_net.transport = own_layer_transport(layer);
    }
    return g_net;
}

TextString net_unique_name(const TextString& name, const std::vector<TextString>& taken) {
    auto is_taken = [&](const TextString& n) {
        for (const TextString& t : taken)
            if (t == n) return true;
        return false;
    };
    // The comparison is exact, so "anna" and "Anna" can stand side by side.
    if (!is_taken(name)) return name;
    int32_t end = name.length();
    while (end > 0) {
        char c = name.at(end - 1);
        if (c != ' ' && c != '\t' && !(c >= '0' && c <= '9')) break;
        --end;
    }
    // Digits and blanks at the end are dropped before counting: if "Anna 2" is taken, "Anna 2" and
    // then "Anna 3" are tried, not "Anna 2 2". A name of digits alone, such as "42", is kept whole
    // and becomes "42 2".
    TextString base = end > 0 ? name.left(end) : name;
    for (int32_t n = 2;; ++n) {
        TextString candidate = base + ' ' + text_from_chars(std::to_string(n).c_str());
        if (!is_taken(candidate)) return candidate;
    }
}

void net_service(NetSession& s) {
    if (s.connection >= 0) s.transport.service(s.transport.self);
}

void net_tick(NetSession& s) {
    ++s.ticks;
    // This counts down without a connection too, since it delays reading the list from which a
    // connection is chosen.
    if (s.connection_retry > 0) --s.connection_retry;
    if (s.connection < 0) return;
    // The transport gets its turn before the check below, so that a session lost in this turn is
    // noticed in the same tick.
    net_service(s);
    // A session the service has lost (its host gone and no new one reached) is left here too.
    if (s.in_session && s.transport.instance(s.transport.self) != s.instance) leave_session(s);
    // The countdowns only run down here. The questions are asked by net_sessions and net_players,
    // so a program that never lists anything causes none.
    if (s.session_countdown > 0) --s.session_countdown;
    if (s.player_countdown > 0) --s.player_countdown;
    if (--s.description_countdown <= 0) {
        // Besides the DESCRIPTION_CHANGED event, this regular reading brings in the host's values
        // even when the program never calls net_receive.
        s.description_countdown = NET_DESCRIPTION_TICKS;
        read_description(s);
    }
}

void net_shutdown(NetSession& s) {
    drop_connection(s);
}

TextString net_connections(NetSession& s) {
    // Once a list with at least one name has been read it is kept for good; an empty one is tried
    // again after NET_CONNECTION_RETRY_TICKS.
    if (!s.connections_read && s.connection_retry == 0) {
        std::vector<TextString> names = connection_names(s.transport.connections);
        s.connections_read = !names.empty();
        if (!s.connections_read) s.connection_retry = NET_CONNECTION_RETRY_TICKS;
        s.connection_list = lines_of(names);
    }
    return s.connection_list;
}

TextString net_connection(NetSession& s) {
    return s.connection < 0 ? TextString() : s.connection_list.line(s.connection);
}

void net_select_connection(NetSession& s, const TextString& wanted) {
    TextString name = trimmed(wanted);
    // Called for its effect: it fills connection_list even if the program has never asked for the
    // list.
    net_connections(s);
    std::vector<TextString> lines;
    for (int32_t i = 0, n = s.connection_list.line_count(); i < n; ++i)
        lines.push_back(s.connection_list.line(i));
    int32_t found = name.empty() ? -1 : find_name(lines, name);
    // Else by the kind of service the name speaks of.
    static const char* const KINDS[] = {"IPX", "TCP", "MODEM"};
    static const char* const SERIAL[] = {"SERIAL", "S\xC9RIOV", "SERIOV"};
    TextString key = upper(name);
    // Gives the first line that contains one of the words. Lines are compared in capitals, so the
    // words must be written in capitals.
    auto first_containing = [&](const char* const* words, size_t count) {
        for (size_t l = 0; l < lines.size(); ++l)
            for (size_t w = 0; w < count; ++w)
                if (upper(lines[l]).find(text_from_chars(words[w])) >= 0) return static_cast<int32_t>(l);
        return -1;
    };
    // A wish such as "my tcp link" contains TCP and so takes the first line with TCP in it. An
    // exact or caseless match found above has priority.
    for (const char* kind : KINDS)
        if (found < 0 && key.find(text_from_chars(kind)) >= 0) found = first_containing(&kind, 1);
    bool serial = false;
    for (const char* word : SERIAL) serial = serial || key.find(text_from_chars(word)) >= 0;
    // Here the words stand for one another: a wish with one of them also finds a line with
    // another.
    if (found < 0 && serial) found = first_containing(SERIAL, 3);
    // Choosing the open connection again leaves it and its session untouched.
    if (found == s.connection) return;
    drop_connection(s);
    // The old connection is closed by now, so if opening fails there is none.
    if (found >= 0 && s.transport.open(s.transport.self, found)) s.connection = found;
}

TextString net_sessions(NetSession& s) {
    net_service(s);
    if (s.connection < 0) return TextString();
    if (s.session_countdown <= 0) refresh_sessions(s);
    return s.session_list;
}

void net_set_session(NetSession& s, const TextString& wanted) {
    net_service(s);
    TextString name = trimmed(wanted);
    // Comes before the name is looked at: an empty name just leaves, and naming the current
    // session leaves it and enters anew.
    leave_session(s);
    if (name.empty() || s.connection < 0) return;
    // Asks afresh whatever the countdown says, so that a session opened a moment ago is joined and
    // not created a second time.
    refresh_sessions(s);
    std::vector<TextString> names;
    for (const NetSessionInfo& f : s.sessions) names.push_back(text_of(f.name));
    int32_t found = find_name(names, name);
    if (found >= 0) {
        NetId instance = s.sessions[static_cast<size_t>(found)].instance;
        if (!s.transport.join(s.transport.self, instance)) return;
        s.in_session = true;
        s.host = s.transport.host(s.transport.self);
        s.session_name = names[static_cast<size_t>(found)];
        s.instance = instance;
        // Joining replaces the values set beforehand with those of the session.
        read_description(s);
    } else {
        // A new session starts with the values, flags and player limit set beforehand.
        if (!s.transport.create(s.transport.self, bytes_of(name), s.description)) return;
        s.in_session = true;
        s.host = true;
        s.session_name = name;
        s.instance = s.transport.instance(s.transport.self);
    }
    s.session_countdown = 0;
    s.description_countdown = NET_DESCRIPTION_TICKS;
    refresh_players(s);
}

TextString net_players(NetSession& s) {
    net_service(s);
    if (s.player_countdown <= 0) refresh_players(s);
    // Lines run up to the highest number in use, and free numbers give empty lines, so a line's
    // position is the player's number: players 0 and 2 give three lines, the middle one empty.
    int32_t last = -1;
    for (int32_t n = 0; n < NET_PLAYERS; ++n)
        if (s.players[n].identity != 0) last = n;
    TextString t;
    for (int32_t n = 0; n <= last; ++n) {
        t.append(s.players[n].name);
        t.append("\r\n");
    }
    return t;
}

void net_set_player(NetSession& s, const TextString& wanted) {
    net_service(s);
    if (!s.in_session) return; // no own player without a session
    TextString name = trimmed(wanted);
    if (s.own_identity != 0 && name == s.own_name) return;
    if (name.empty()) {
        s.transport.set_player(s.transport.self, {});
        reset_players(s);
        return;
    }
    // The name and number below must be checked against the players of this moment. This call can
    // also change or clear the own player, so own_identity is read only afterwards.
    refresh_players(s);
    // The own identity is left out, so that the player's present name does not count as taken by
    // someone else.
    name = net_unique_name(name, player_names(s, s.own_identity));
    int32_t number = s.own_identity != 0 ? s.own_number : lowest_free_number(s);
    if (number < 0) return;
    NetPlayerState player{true, number_data(number), bytes_of(name).substr(0, NET_NAME_LIMIT)};
    uint32_t identity = s.transport.set_player(s.transport.self, player);
    // Identity 0 means that the service did not accept the player.
    if (identity == 0) {
        reset_players(s);
        return;
    }
    s.own_identity = identity;
    s.own_number = number;
    // Keeps the name as it was sent, after numbering and cutting, not as it was asked for.
    s.own_name = text_of(player.name);
    s.players[number] = {identity, s.own_name};
}

double net_value(NetSession& s, int32_t number) {
    if (!valid_number(number)) return 0;
    // The lower 15 bits hold the value plus 16384: 0 reads as -16384, 0x4000 as 0 and 0x7FFF as
    // 16383. Bit 15 is the flag of the same number.
    return static_cast<double>(half_of(s.description, number) & 0x7FFF) - 16384;
}

void net_set_value(NetSession& s, int32_t number, double value) {
    net_service(s);
    if (!valid_number(number) || !may_set_values(s)) return;
    // Values beyond the 15 bits are held at the nearest limit, so 20000 is stored as 16383; NaN
    // counts as 0.
    double v = std::isnan(value) ? 0 : std::fmin(std::fmax(value, -16384), 16383);
    uint32_t field = static_cast<uint32_t>(to_int32(v) + 16384) & 0x7FFF;
    // The flag in bit 15 is carried over, as net_set_flag carries over the value.
    uint32_t half = (half_of(s.description, number) & 0x8000) | field;
    write_description(s, with_half(s.description, number, half));
}

bool net_flag(NetSession& s, int32_t number) {
    return valid_number(number) && (half_of(s.description, number) & 0x8000) != 0;
}

void net_set_flag(NetSession& s, int32_t number, bool on) {
    net_service(s);
    if (!valid_number(number) || !may_set_values(s)) return;
    uint32_t half = (half_of(s.description, number) & 0x7FFF) | (on ? 0x8000 : 0);
    write_description(s, with_half(s.description, number, half));
}

double net_max_players(NetSession& s) {
    return s.description.max_members;
}

void net_set_max_players(NetSession& s, double count) {
    net_service(s);
    if (!may_set_values(s)) return;
    int64_t n = to_count(count);
    // A count outside the range becomes 0, which the rule below leaves alone; with three players
    // present, a count of 2 becomes 3.
    if (n < 0 || n > NET_MAX_PLAYERS_LIMIT) n = 0;
    // Never below the players already there.
    int64_t present = static_cast<int64_t>(player_names(s, 0).size());
    if (n != 0 && n < present) n = present;
    NetDescription d = s.description;
    d.max_members = static_cast<uint32_t>(n);
    write_description(s, d);
}

void net_send(NetSession& s, int32_t target) {
    net_service(s);
    // A message without items is not sent.
    if (s.own_identity == 0 || s.outgoing.size() <= static_cast<size_t>(NET_HEADER)) return;
    // A message to the own number is not sent, but it is cleared below like a sent one.
    if (target != s.own_number) {
        // The header is the sender's number, low byte first; net_receive compares it with the
        // number it knows for the sender.
        s.outgoing[0] = static_cast<uint8_t>(s.own_number);
        s.outgoing[1] = static_cast<uint8_t>(s.own_number >> 8);
        bool known = target >= 0 && target < NET_PLAYERS && s.players[target].identity != 0;
        s.transport.send(s.transport.self, known ? s.players[target].identity : 0, s.outgoing.data(),
                         static_cast<int32_t>(s.outgoing.size()));
    }
    s.outgoing.assign(NET_HEADER, 0);
}

int32_t net_receive(NetSession& s) {
    // The previous message goes even when no new one comes; reading then gives 0 or an empty text.
    s.incoming.clear();
    s.read_position = 0;
    if (s.own_identity == 0) return -1;
    NetIncoming in;
    // What has come already is taken first; the service runs when nothing is waiting.
    bool serviced = false;
    while (s.in_session) {
        if (!s.transport.receive(s.transport.self, in)) {
            // The transport is serviced once per call at most; if it still has nothing after that,
            // the call ends.
            if (serviced) break;
            net_service(s);
            serviced = true;
            continue;
        }
        switch (in.kind) {
        // continue goes on with the surrounding loop, so events are used up one after another
        // until a message arrives.
        case NetEvent::PLAYERS_CHANGED: s.player_countdown = 0; continue;
        case NetEvent::BECAME_HOST: s.host = true; continue;
        case NetEvent::DESCRIPTION_CHANGED: read_description(s); continue;
        case NetEvent::SESSION_LOST: leave_session(s); return -1;
        case NetEvent::MESSAGE: break;
        }
        if (in.bytes.size() < 3) return -1;
        if (in.bytes.size() > static_cast<size_t>(NET_MESSAGE_LIMIT)) continue;
        int32_t sender = number_of_identity(s, in.sender);
        // The sender may have joined since the table was last read, so the table is read once more
        // before the message is given up.
        if (sender < 0) {
            refresh_players(s);
            sender = number_of_identity(s, in.sender);
        }
        int32_t header = in.bytes[0] | in.bytes[1] << 8;
        // A message counts only from a known player under its own number, never from the own one.
        if (sender < 0 || header != sender || sender == s.own_number) continue;
        s.incoming = std::move(in.bytes);
        // This extra 0 ends a last text that brings none of its own, so strlen in net_read_text
        // stays inside the buffer.
        s.incoming.push_back(0);
        s.read_position = NET_HEADER;
        return sender;
    }
    return -1;
}

// The header counts towards the limit. The subtraction is unsigned and relies on outgoing never
// being longer than the limit, which this check maintains.
void net_append(NetSession& s, const void* bytes, size_t size) {
    // A whole item or none: the message never grows past what one datagram carries.
    if (s.own_identity == 0 || size > static_cast<size_t>(NET_MESSAGE_LIMIT) - s.outgoing.size()) return;
    const auto* b = static_cast<const uint8_t*>(bytes);
    s.outgoing.insert(s.outgoing.end(), b, b + size);
}

void net_append_number(NetSession& s, double value) {
    // The 8 bytes go out as they lie in memory, and net_read_number copies them back the same way.
    net_append(s, &value, sizeof value);
}

void net_append_text(NetSession& s, const TextString& text) {
    // The text up to its first byte 0, which ends it on the wire.
    const char* chars = text.chars();
    size_t n = strnlen(chars, static_cast<size_t>(text.length()));
    std::vector<uint8_t> item(chars, chars + n);
    item.push_back(0);
    // Text and closing 0 are added in one call, so a text that does not fit leaves no part behind.
    net_append(s, item.data(), item.size());
}

void net_append_byte(NetSession& s, double value) {
    // -3 becomes 0, 300 becomes 255, and NaN becomes 0.
    double v = std::isnan(value) ? 0 : std::fmin(std::fmax(value, 0), 255);
    uint8_t b = static_cast<uint8_t>(to_int32(v));
    net_append(s, &b, 1);
}

// The message's items end where its byte 0 starts.
size_t message_end(const NetSession& s) {
    return s.incoming.empty() ? 0 : s.incoming.size() - 1;
}

double net_read_number(NetSession& s) {
    // Missing bytes stay 0: with three bytes left, these three are followed by five zeros, and
    // with none left the result is 0.
    uint8_t b[8] = {};
    size_t end = message_end(s);
    size_t n = s.read_position < end ? std::min<size_t>(8, end - s.read_position) : 0;
    if (n > 0) std::memcpy(b, s.incoming.data() + s.read_position, n);
    s.read_position += n;
    double v;
    std::memcpy(&v, b, sizeof v);
    return v;
}

TextString net_read_text(NetSession& s) {
    size_t end = message_end(s);
    if (s.read_position >= end) return TextString();
    const char* start = reinterpret_cast<const char*>(s.incoming.data() + s.read_position);
    size_t n = std::strlen(start); // the byte 0 after the message ends the last text
    // The step goes past the text and its 0, but not past the message's end: "Hi" at position 2
    // moves on to 5.
    s.read_position = std::min(end, s.read_position + n + 1);
    return text_from_chars(start, static_cast<ptrdiff_t>(n));
}

uint8_t net_read_byte(NetSession& s) {
    // Past the end the position stays put and the result is 0, the same as for a sent 0.
    if (s.read_position >= message_end(s)) return 0;
    return s.incoming[s.read_position++];
}

TextString net_ip_address(NetSession& s) {
    if (!s.address_known || s.ticks - s.address_tick >= static_cast<uint32_t>(NET_ADDRESS_TICKS)) {
        char text[64] = {};
        if (platform::sockets_start() && platform::own_address_text(text, sizeof text))
            s.address = text_from_chars(text);
        // Set after a failure too, so a failed query also waits NET_ADDRESS_TICKS before the next,
        // and an address found earlier stays in use.
        s.address_known = true;
        s.address_tick = s.ticks;
    }
    return s.address;
}

} // namespace kuvix
