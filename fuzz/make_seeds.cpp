// Writes the seed corpora of the fuzz targets: requests as the program's encoder builds them,
// the replies the emulated unit gives to them, those replies as HID reports and as preset
// files, and their hexadecimal forms; filter texts and measurements as REW and Equalizer APO
// write them; requests to the control service as curl, Companion and a browser send them.
//
//   fuzz_seeds DIR   writes DIR/<target>/<seed> (fuzz/corpus in the repository)
#include "device/device_bus.h"
#include "model/block_map.h"
#include "presets/preset_file.h"
#include "protocol/block_request.h"
#include "protocol/frame.h"
#include "protocol/hex.h"
#include "protocol/hid_reports.h"
#include "protocol/reply_frame.h"
#include "protocol/request.h"
#include "service/http_request.h"
#include "service/json_reader.h"
#include "site/site_file.h"
#include "tuning/filter_file.h"
#include "tuning/measurement.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace protocol;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

constexpr std::uint8_t kWireId = 0; // user id 1

// The parts are copied in the order given with nothing between them, so several frames become one
// unbroken stream.
Bytes Join(std::initializer_list<std::span<const std::uint8_t>> parts) {
    Bytes all;
    for (auto p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The index comes first here, but Request::Read takes the command before it. Both are plain bytes,
// so arguments in the wrong order would still compile.
Bytes Read(std::uint8_t index, std::uint8_t command) {
    return Encode(Request::Read(kWireId, command, index));
}

// A group write goes out in two pieces; on the serial line they follow each other.
Bytes GroupWrite(std::uint8_t index, std::uint8_t command, const model::GroupImage& image) {
    return Encode(Request::GroupWrite(kWireId, command, index, image.bytes));
}

// The emulated unit of the demo, unpaced: what it answers to the bytes of one request.
class Unit {
public:
    Unit() : bus_(Options()) {}

    // The clock moves on one second per request and the reply is collected at that same moment, so
    // only what is due at once comes back. An empty result means that nothing was due; main tests
    // its first six replies for that.
    Bytes ask(std::span<const std::uint8_t> request) {
        now_ += std::chrono::seconds(1);
        bus_.receive(request, now_);
        return bus_.takeDue(now_);
    }
    device::Device& device() { return bus_.devices().front(); }

private:
    // Static, because it runs in the constructor's initializer list, before bus_ exists.
    static device::BusOptions Options() {
        device::BusOptions o;
        o.baud = 0;
        return o;
    }
    device::DeviceBus bus_;
    device::SimTime now_{0};
};

// Writes seeds under one root and remembers whether any write went wrong, so that callers can put
// many files in a row and ask ok() once at the end.
class Writer {
public:
    explicit Writer(fs::path root) : root_(std::move(root)) {}

    // An existing seed of the same name is replaced, but files that are no longer written stay in
    // the directory. Binary mode keeps every byte as given; in text mode Windows would turn each
    // LF into CR LF and change both the frames and the LF-only texts.
    void put(std::string_view target, std::string_view name, std::span<const std::uint8_t> bytes) {
        const fs::path dir = root_ / target;
        fs::create_directories(dir);
        std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // A file that could not be opened leaves the stream failed, so this one test covers
        // opening as well as writing. Once false, ok_ stays false, whatever later files do.
        ok_ = ok_ && out.good();
    }
    // Passes the characters on as bytes without a terminating zero; the size comes from the view,
    // so zeros inside the text would be kept.
    void put(std::string_view target, std::string_view name, std::string_view text) {
        put(target, name,
            std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }
    bool ok() const { return ok_; }

private:
    fs::path root_;
    bool ok_ = true;
};

// The reports are laid end to end without a separator, because the hid_reports target cuts its
// input every kHidReportData bytes and so finds the same reports again.
Bytes Reports(std::span<const std::uint8_t> frame) {
    Bytes all;
    for (const auto& r : ReplyReports(frame))
        all.insert(all.end(), r.begin(), r.end());
    return all;
}

// REW's "Export filter settings as text" of a generic equaliser.
constexpr std::string_view kRewFilters =
    "Filter Settings file\n"
    "\n"
    "Room EQ V5.20\n"
    "Dated: 25-Dec-2026 10:00:00\n"
    "\n"
    "Notes:\n"
    "\n"
    "Equaliser: Generic\n"
    "Average type: RMS average\n"
    "Filter  1: ON  PK       Fc   45.0 Hz  Gain  -6.0 dB  Q  4.00\n"
    "Filter  2: ON  LS       Fc  100.0 Hz  Gain   3.0 dB\n"
    "Filter  3: ON  HS 12dB  Fc  8000 Hz  Gain  -2.0 dB\n"
    "Filter  4: ON  LSC      Fc  80 Hz  Gain  4.0 dB  Q  0.70\n"
    "Filter  5: OFF None\n"
    "Filter  6: ON  None\n"
    "Filter  7: ON  LP       Fc  2000 Hz\n"
    "Filter  8: ON  HPQ      Fc  80 Hz  Q 0.5\n"
    "Filter  9: ON  LS 6dB   Fc  120 Hz  Gain  -3.0 dB\n"
    "Filter 10: ON  PEQ      Fc  1000 Hz  Gain 2.0 dB  Q 1.41\n";

// Equalizer APO's configuration, as Windows writes it.
constexpr std::string_view kApoFilters = "# Equalizer APO, living room\r\n"
                                         "Preamp: -6.2 dB\r\n"
                                         "Filter: ON PK Fc 110 Hz Gain -8.5 dB Q 6.5\r\n"
                                         "Filter 2: ON LSC 6 dB Fc 100 Hz Gain 5 dB\r\n"
                                         "Filter 3: ON HSC 12dB Fc 9000 Hz Gain -2 dB\r\n"
                                         "Filter 4: ON HSC Fc 6000 Hz Gain +1.5 dB Q 0.9\r\n"
                                         "Filter 5: ON HP Fc 25 Hz\r\n"
                                         "Filter 6: ON LPQ Fc 16000 Hz Q 0.6\r\n"
                                         "Channel: L\r\n";

// Equalizer APO's sections for two channels, with commands that are not applied.
constexpr std::string_view kApoChannels = "Device: Speakers\r\n"
                                          "Preamp: -3 dB\r\n"
                                          "Channel: L\r\n"
                                          "Filter: ON PK Fc 100 Hz Gain -4 dB Q 2\r\n"
                                          "Delay: 1.5 ms\r\n"
                                          "Channel: R SUB\r\n"
                                          "Filter: ON PK Fc 1.2 kHz Gain -3 dB Q 2\r\n"
                                          "Include: more.txt\r\n"
                                          "Channel: all\r\n"
                                          "GraphicEQ: 25 -3; 40 2\r\n"
                                          "Filter: ON HP Fc 30 Hz\r\n";

// Text as UTF-16 little endian with its byte order mark, as REW on Windows can write it.
std::string Utf16(std::string_view ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

// Lines the reader reports, one reason each.
constexpr std::string_view kUnusableFilters = "Filter 1: ON BP Fc 100 Hz Q 1\n"
                                              "Filter 2: ON PK Fc 15 Hz Gain 1 dB Q 1\n"
                                              "Filter 3: ON PK Fc 100 Hz Gain 1 dB BW Oct 0.5\n"
                                              "Filter 4: ON LS 9dB Fc 100 Hz Gain 1 dB\n"
                                              "Filter 5: ON PK Fc 100Hz Gain 1dB\n"
                                              "Filter 6 ON LP Fc 2000 Hz\n"
                                              "Preamp: loud\n";

// A measurement as REW exports it as text: 1/12 octave from 20 Hz, with phase, a bass
// rise and a dip at 3 kHz.
std::string RewMeasurement() {
    std::string out = "* Measurement data measured by REW V5.20\n"
                      "* Source: Umik-1, L\n"
                      "* Format: 1/12 octave smoothing\n"
                      "* Freq(Hz), SPL(dB), Phase(degrees)\n";
    // 121 points, twelve to the octave: i = 0 is 20 Hz, i = 12 is 40 Hz and i = 120 is 20 * 2^10 =
    // 20480 Hz. The frequencies rise strictly, so no row is out of order or doubled.
    for (int i = 0; i <= 120; ++i) {
        const double hz = 20 * std::pow(2.0, i / 12.0);
        // The second term lifts the bass: nearly 6 dB at 20 Hz, 3 dB at 100 Hz, almost nothing at
        // 3 kHz. The third is the dip: at 3000 Hz the logarithm is 0 and the full 4 dB come off,
        // leaving about 76 dB; an octave to either side it is down to 4 / (1 + 9) = 0.4 dB.
        const double db =
            80 + 6 / (1 + hz * hz / 10000) - 4 / (1 + std::pow(std::log2(hz / 3000) * 3, 2));
        // std::remainder wraps the steadily falling phase into -180 to 180 degrees: 750 Hz gives
        // -270, which becomes 90.
        const double phase = std::remainder(-hz * 0.36, 360.0);
        char line[64];
        std::snprintf(line, sizeof line, "%.3f %.3f %.2f\n", hz, db, phase);
        out.append(line);
    }
    return out;
}

// A driver's .frd, commas between the columns.
std::string FrdMeasurement() {
    std::string out = "\"woofer, 1 m, on axis\"\n"
                      "# freq, dB, phase\n";
    // 41 points, four to the octave, from 10 Hz to 10 * 2^10 = 10240 Hz.
    for (int i = 0; i <= 40; ++i) {
        const double hz = 10 * std::pow(2.0, i / 4.0);
        // A low pass around 3 kHz: flat at 88 dB far below, 6 dB down at 3000 Hz, where the
        // logarithm is 1, and falling towards 12 dB per octave above.
        const double db = 88 - 12 * std::log2(1 + std::pow(hz / 3000, 2)) / 2;
        char line[64];
        // The phase needs no wrapping here: at the highest frequency it is only -102.4 degrees.
        std::snprintf(line, sizeof line, "%.2f,%.2f,%.1f\n", hz, db, -hz / 100);
        out.append(line);
    }
    return out;
}

// Rows the reader reports or reorders: out of order, a frequency twice, no numbers.
constexpr std::string_view kUnsortedMeasurement = "; hand edited\r\n"
                                                  "1000;85.0;0\r\n"
                                                  "100;80.5;10\r\n"
                                                  "Freq;SPL\r\n"
                                                  "100;81\r\n"
                                                  "20;70\r\n"
                                                  "20000;75\r\n"
                                                  "2000\r\n"
                                                  "5000;x\r\n";

// Requests to the control service: reads, a write with its JSON body, a pipelined run ending
// in a close, HTTP/1.0, a body behind "100 Continue", an escaped path.
constexpr std::string_view kGetUnits = "GET /v1/units HTTP/1.1\r\n"
                                       "Host: 127.0.0.1:5380\r\n"
                                       "User-Agent: curl/7.88.1\r\n"
                                       "Accept: */*\r\n"
                                       "Authorization: Bearer 3q2+7wAAAAAAAAAAAAAAAA\r\n"
                                       "\r\n";
constexpr std::string_view kPatch = "PATCH /v1/units/3 HTTP/1.1\r\n"
                                    "Host: localhost:5380\r\n"
                                    "Content-Type: application/json\r\n"
                                    "Content-Length: 36\r\n"
                                    "\r\n"
                                    "{\"high.gain\": -3, \"low.mute\": true}\n";
constexpr std::string_view kPipelined = "GET /v1/health HTTP/1.1\r\nHost: a:5380\r\n\r\n"
                                        "POST /v1/units/1/step HTTP/1.1\r\nHost: a:5380\r\n"
                                        "Content-Type: application/json\r\n"
                                        "Content-Length: 33\r\n\r\n"
                                        "{\"field\": \"main.gain\", \"by\": 0.5}"
                                        "GET /v1/units/1/presets HTTP/1.1\r\nHost: a:5380\r\n"
                                        "Connection: close\r\n\r\n";
constexpr std::string_view kHttp10 = "GET /v1/openapi.json HTTP/1.0\r\nAccept: */*\r\n\r\n";
constexpr std::string_view kExpect = "POST /v1/units/2/preset HTTP/1.1\r\n"
                                     "Host: [::1]:5380\r\n"
                                     "Origin: http://[::1]:5380\r\n"
                                     "Expect: 100-continue\r\n"
                                     "Content-Type: application/json\r\n"
                                     "Content-Length: 27\r\n\r\n"
                                     "{\"save\": 3, \"name\": \"Club\"}";
constexpr std::string_view kEscapedPath = "GET /v1/units/%33?fields=high.gain%2Clow.mute&x=%2F "
                                          "HTTP/1.1\r\nHost: a\r\n\r\n";
// Refused: both framings at once, and a chunked body.
constexpr std::string_view kSmuggled = "POST /v1/copy HTTP/1.1\r\nHost: a\r\n"
                                       "Content-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\n"
                                       "0\r\n\r\n";
constexpr std::string_view kChunked = "POST /v1/copy HTTP/1.1\r\nHost: a\r\n"
                                      "Transfer-Encoding: chunked\r\n\r\n"
                                      "2\r\n{}\r\n0\r\n\r\n";

// How many requests the parser takes from the bytes, and whether anything is left refused or
// unfinished after them.
std::pair<std::size_t, bool> Requests(std::string_view bytes) {
    service::http::RequestParser parser;
    parser.feed(bytes);
    std::size_t n = 0;
    while (parser.next())
        ++n;
    return {n, parser.error().has_value() || parser.midRequest()};
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    Writer w(argv[1]);
    Unit unit;

    // The requests of a session: the start-up reads, a recall, a stored group, the meter.
    const Bytes version = Read(0, CmdVersion);
    const Bytes names = Read(0, CmdPresetNames);
    const Bytes system = Read(0, CmdSystemData);
    const Bytes group = Read(0, CmdGroup);
    const Bytes recall = Read(2, CmdGroup);
    const Bytes stored = Read(3, CmdStoredGroup);
    const Bytes meter = Read(0, CmdMeter);

    // Writes: a band block and the system block as the pump builds them, a name, groups.
    const model::GroupImage image = unit.device().working;
    model::SystemData newId = unit.device().system;
    newId.bytes[model::SystemData::kDeviceId] = 2;
    const Bytes block = Encode(
        *RequestForUnit(kWireId, model::BandBlock(model::High, 3), image, unit.device().system));
    const Bytes broadcastBlock = Encode(
        *RequestForUnit(kBroadcastId, model::FilterBlock(model::Low), image, unit.device().system));
    const Bytes idChange = Encode(*RequestForUnit(kWireId, model::kSystemBlockUnit, image, newId));
    std::array<std::uint8_t, kNamePayload> name{};
    const std::string_view text = "Fuzz";
    std::copy(text.begin(), text.end(), name.begin());
    const Bytes nameWrite = Encode(Request::NameWrite(kWireId, 5, name));
    const Bytes groupWrite = GroupWrite(0, CmdGroup, image);
    const Bytes storedWrite = GroupWrite(7, CmdStoredGroup, image);

    const std::string_view bus = "device_bus";
    w.put(bus, "startup_reads", Join({version, names, system, group}));
    w.put(bus, "recall_and_stored_group", Join({recall, stored}));
    w.put(bus, "meter", meter);
    w.put(bus, "block_write", block);
    w.put(bus, "broadcast_block_write", broadcastBlock);
    w.put(bus, "id_change_then_meter", Join({idChange, meter, Read(0, CmdMeter)}));
    w.put(bus, "name_write", nameWrite);
    w.put(bus, "group_write_then_read", Join({groupWrite, group}));
    w.put(bus, "stored_group_write", storedWrite);

    // The unit's replies to those reads.
    const Bytes versionReply = unit.ask(version);
    const Bytes namesReply = unit.ask(names);
    const Bytes systemReply = unit.ask(system);
    const Bytes groupReply = unit.ask(group);
    const Bytes storedReply = unit.ask(stored);
    const Bytes meterReply = unit.ask(meter);
    for (const Bytes* r :
         {&versionReply, &namesReply, &systemReply, &groupReply, &storedReply, &meterReply}) {
        if (r->empty()) {
            std::fprintf(stderr, "the emulated unit did not answer a read\n");
            return 1;
        }
    }
    Bytes wrongEnd = meterReply;
    wrongEnd.back() = 0x55;
    // A system data reply one byte short of what its handler reads.
    const Bytes shortSystem =
        BuildReplyFrame(kWireId, 0, CmdSystemData, 0,
                        std::span(systemReply).subspan(kOffPayload, kSystemDataPayload - 1));

    // The session's receive path: the first byte chooses the operation that runs (0 none,
    // 1 the all-groups save, 2 the one-group save, 3 a preset recall, 4 a device-wide change).
    const auto session = [](std::uint8_t started,
                            std::initializer_list<std::span<const std::uint8_t>> parts) {
        Bytes all{started};
        for (auto p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    Bytes storedGroups;
    for (std::uint8_t g = 1; g <= model::kGroupCount; ++g) {
        const Bytes reply = unit.ask(Read(g, CmdStoredGroup));
        storedGroups.insert(storedGroups.end(), reply.begin(), reply.end());
    }
    const std::string_view replies = "session_receive";
    w.put(replies, "read_chain", session(0, {versionReply, namesReply, systemReply, groupReply}));
    w.put(replies, "meter_twice", session(0, {meterReply, meterReply}));
    w.put(replies, "meter_wrong_end_then_meter", session(0, {wrongEnd, meterReply}));
    w.put(replies, "system_data_one_short", session(0, {shortSystem}));
    w.put(replies, "all_groups_save", session(1, {storedGroups}));
    w.put(replies, "one_group_save", session(2, {groupReply}));
    w.put(replies, "preset_recall", session(3, {groupReply}));
    w.put(replies, "device_wide_change", session(4, {systemReply, meterReply}));

    const std::string_view hid = "hid_reports";
    w.put(hid, "version", Reports(versionReply));
    w.put(hid, "names", Reports(namesReply));
    w.put(hid, "group", Reports(groupReply));
    w.put(hid, "system_data_then_meter", Join({Reports(systemReply), Reports(meterReply)}));

    std::vector<std::string> records;
    for (std::uint8_t g = 1; g <= model::kGroupCount; ++g)
        records.push_back(presets::RecordOfFrame(unit.ask(Read(g, CmdStoredGroup))));
    const std::string_view files = "preset_files";
    w.put(files, "working.datdsp", presets::WriteOneGroupFile(presets::RecordOfFrame(groupReply)));
    w.put(files, "one_line.datdsp", presets::RecordOfFrame(storedReply));
    w.put(files, "all.datgrp", presets::WriteAllGroupsFile(records));

    const std::string_view hexTarget = "hex";
    w.put(hexTarget, "request", ToHex(block));
    w.put(hexTarget, "spaced_reply", ToSpacedHex(meterReply));
    w.put(hexTarget, "record_line", presets::RecordLines(records).front());
    w.put(hexTarget, "numbers", "0 1F 280 FFFF 7FFFFFF");

    // The realistic files must read cleanly, or they would seed nothing but the reports.
    for (std::string_view good : {kRewFilters, kApoFilters, kApoChannels}) {
        if (!tuning::ReadFilterText(good).problems.empty()) {
            std::fprintf(stderr, "a filter text seed does not read cleanly\n");
            return 1;
        }
    }
    const std::string_view filters = "filter_text";
    w.put(filters, "rew_generic.txt", kRewFilters);
    w.put(filters, "apo_config.txt", kApoFilters);
    w.put(filters, "unusable_lines.txt", kUnusableFilters);
    w.put(filters, "apo_channels.txt", kApoChannels);
    w.put(filters, "rew_utf16le.txt", Utf16(kRewFilters));

    const std::string rew = RewMeasurement();
    const std::string frd = FrdMeasurement();
    // REW in a European locale: decimal commas, semicolons between the columns.
    std::string commas = rew;
    for (char& c : commas)
        c = c == '.' ? ',' : c == ' ' ? ';' : c;
    for (std::string_view good :
         {std::string_view(rew), std::string_view(frd), std::string_view(commas)}) {
        if (!tuning::ReadMeasurement(good).problems.empty()) {
            std::fprintf(stderr, "a measurement seed does not read cleanly\n");
            return 1;
        }
    }
    const std::string_view measurements = "measurement";
    w.put(measurements, "rew_export.txt", rew);
    w.put(measurements, "woofer.frd", frd);
    w.put(measurements, "unsorted_rows.txt", kUnsortedMeasurement);
    w.put(measurements, "rew_commas.txt", commas);
    w.put(measurements, "rew_utf16le.txt", Utf16(rew));

    const site::Site venue{
        {site::Bus{"stage", "/dev/ttyUSB0"}, site::Bus{"balcony", "rfc2217://[::1]:4001"}},
        {site::Unit{"stage", 1, "Left main", "hung at 6 m", ""}, site::Unit{"stage", 2, "", "", ""},
         site::Unit{"balcony", 250, "Delay \xC3\xA9", "line 1\nline 2", ""}}};
    const std::string venueText = site::WriteSiteText(venue);
    if (!site::ReadSiteText(venueText).problems.empty()) {
        std::fprintf(stderr, "the site file seed does not read cleanly\n");
        return 1;
    }
    const std::string_view sites = "site_file";
    w.put(sites, "venue.tq710site", venueText);
    w.put(sites, "duplicate_id.tq710site",
          R"({"version": 1, "buses": [{"name": "a", "location": "tcp://gw:4001"}],)"
          R"( "units": [{"bus": "a", "id": 5}, {"bus": "a", "id": 5}]})");

    // Lines: the listen address, Host, Origin, Authorization, an --allow-origin entry; the
    // whole text is also read as a token file.
    const std::string_view access = "service_access";
    w.put(access, "loopback_open", "127.0.0.1:5380\n127.0.0.1:5380\n\n\n\n");
    w.put(access, "token_and_allowed_origin",
          "0.0.0.0:5380\n192.168.1.20:5380\nhttps://panel.example\n"
          "Bearer 0123456789abcdef0123456789abcdef\nhttps://panel.example\n"
          "rw 0123456789abcdef0123456789abcdef\nro Zm9vYmFyLWJhei1xdXV4_g\n# comment\n");
    w.put(access, "ipv6_own_origin",
          "[::1]:5380\n[::1]:5380\nhttp://[::1]:5380\nbearer Zm9vYmFyLWJhei1xdXV4_g\n\n"
          "ro Zm9vYmFyLWJhei1xdXV4_g\n");
    w.put(access, "rebinding_name",
          "127.0.0.1:5380\nattacker.example:5380\nhttp://attacker.example:5380\n\n\n");
    w.put(access, "duplicate_token",
          "rw 0123456789abcdef0123456789abcdef\n"
          "ro 0123456789abcdef0123456789abcdef\n");

    const struct {
        std::string_view name;
        std::string_view bytes;
        std::size_t requests;
        bool refused;
    } requests[] = {
        {"get_units", kGetUnits, 1, false},     {"patch", kPatch, 1, false},
        {"pipelined", kPipelined, 3, false},    {"http10", kHttp10, 1, false},
        {"expect_continue", kExpect, 1, false}, {"escaped_path", kEscapedPath, 1, false},
        {"smuggled", kSmuggled, 0, true},       {"chunked", kChunked, 0, true},
    };
    for (const auto& r : requests) {
        if (Requests(r.bytes) != std::pair(r.requests, r.refused)) {
            std::fprintf(stderr, "the HTTP seed %s does not parse as meant\n",
                         std::string(r.name).c_str());
            return 1;
        }
        w.put("http_request", r.name, r.bytes);
    }

    // The control service's request bodies, each checked to read (or be refused) as meant.
    const struct {
        std::string_view name;
        std::string_view text;
        bool ok;
    } bodies[] = {
        {"patch", R"({"high.gain": -3, "low.mute": true, "high.eq1.type": "HS12"})", true},
        {"step", R"({"field": "main.gain", "by": 0.5})", true},
        {"recall", R"({"recall": 3})", true},
        {"save", R"({"save": 3, "name": "Club"})", true},
        {"copy",
         R"({"from": 2, "to": [3, 4], "sections": ["high.eq", "bridge"],)"
         R"( "dry_run": true, "one_at_a_time": false})",
         true},
        {"escapes", R"(["\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00", -0.5e-3, 1E2, null])", true},
        {"nested", "[[[[{\"a\":[[{}]]}]]]]", true},
        {"lone_surrogate", R"(["\ud800"])", false},
        {"leading_zero", "[01]", false},
    };
    for (const auto& b : bodies) {
        if (service::json::Read(b.text).ok() != b.ok) {
            std::fprintf(stderr, "the JSON seed %s does not read as meant\n",
                         std::string(b.name).c_str());
            return 1;
        }
        w.put("json_reader", b.name, b.text);
    }

    if (!w.ok()) {
        std::fprintf(stderr, "could not write the seeds under %s\n", argv[1]);
        return 1;
    }
    return 0;
}
