/*
 * Turns the command line of the bus simulator into one set of options, or into a help request or
 * an error message. The arguments are walked once, left to right; small helpers fetch and check
 * the value of the current option, and each branch stores it in a local set. The first problem
 * ends the walk with its message in the result. The local set reaches the result only after the
 * last argument has passed, so a caller must look at the error and the help flag before using the
 * options.
 */
#include "device/sim_options.h"

#include "model/id_list.h"
#include "model/system_data.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

namespace device {

namespace {

constexpr int kMaxBaud = 4'000'000;
constexpr int kMaxCount = 1'000'000;     // for the "every N" faults and millisecond values
// Also bounds both times of --off-bus. A day in milliseconds still fits a 32-bit int, which
// parseInt relies on.
constexpr int kMaxHangupMs = 86'400'000; // a day

// Accepts a plain decimal number and nothing around it. from_chars takes no leading space or plus
// sign and reports overflow through ec; "12x" stops at the x, so the end test refuses it. Both
// bounds are inclusive.
std::optional<int> parseInt(std::string_view s, int lo, int hi) {
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc{} || end != s.data() + s.size() || v < lo || v > hi)
        return std::nullopt;
    return v;
}

// A comma list of ids and ranges of ids, such as "1-9,12", in the order given. Unlike a list
// of ids to look at, an id given twice is refused: two devices answering one id would talk
// over each other on the bus.
std::optional<std::vector<int>> parseIds(std::string_view s, std::string& error) {
    const model::IdListParse list = model::ParseIdList(s);
    // A syntax error is reported ahead of a repeated id, and `repeated` is read only when the list
    // itself parsed.
    if (!list.ok() || list.repeated) {
        error = "--ids: ";
        if (!list.ok()) {
            error.append(list.error);
        } else {
            error.append("id ");
            error.append(std::to_string(*list.repeated));
            error.append(" is given twice");
        }
        return std::nullopt;
    }
    // Ids keep the order in which they were typed; nothing is sorted here.
    return list.given;
}

// ID:AFTER_MS:FOR_MS
std::optional<Faults::OffBus> parseOffBus(std::string_view text, std::string& error) {
    std::array<std::string_view, 3> fields;
    std::string_view rest = text;
    bool sound = true;
    // Cuts one field per pass: "3:5000:2000" gives "3", "5000" and "2000". The loop stops at the
    // first field with the wrong separator.
    for (std::size_t k = 0; k < fields.size() && sound; ++k) {
        const auto colon = rest.find(':');
        const bool last = k == fields.size() - 1;
        // The first two fields must be followed by a colon and the third must not. "3:5000" fails
        // at the second field, "3:5000:2000:1" at the third.
        sound = (colon == std::string_view::npos) == last;
        fields[k] = rest.substr(0, colon);
        // When a colon is missing, npos + 1 wraps to 0, so substr stays in range; the loop then
        // ends because `sound` is false.
        rest = last ? std::string_view{} : rest.substr(colon + 1);
    }
    const auto id =
        parseInt(fields[0], model::SystemData::kMinDeviceId, model::SystemData::kMaxDeviceId);
    const auto after = parseInt(fields[1], 0, kMaxHangupMs);
    // The start may be 0, but the absence has to last at least 1 ms.
    const auto length = parseInt(fields[2], 1, kMaxHangupMs);
    // One message covers every way to fail, so it quotes the whole text and spells out the form
    // and limits.
    if (!sound || !id || !after || !length) {
        error = "--off-bus: \"";
        error.append(text);
        error.append("\" is not ID:AFTER_MS:FOR_MS (an id from ");
        error.append(std::to_string(model::SystemData::kMinDeviceId));
        error.append(" to ");
        error.append(std::to_string(model::SystemData::kMaxDeviceId));
        error.append(", then milliseconds from start and for how long, at most a day)");
        return std::nullopt;
    }
    Faults::OffBus o;
    o.id = *id;
    o.after = std::chrono::milliseconds(*after);
    o.length = std::chrono::milliseconds(*length);
    return o;
}

} // namespace

// The defaults, the id range and the option names are written out as plain text here. A change to
// the parser or to the limits it uses has to be repeated by hand.
std::string SimHelpText() {
    return "Usage: dspsim [options]\n"
           "Emulates loudspeaker processors on an RS-485 bus behind a pseudo-terminal.\n"
           "Prints the pseudo-terminal's path as the first line, then serves until SIGINT,\n"
           "SIGTERM or SIGHUP. When standard input is a pipe, its end of file stops it too;\n"
           "any other standard input (a terminal, /dev/null, a file) is not read.\n"
           "\n"
           "  --ids LIST            user ids (1-250) of the devices on the bus, as a comma\n"
           "                        list of ids and ranges: 1,2,17 or 1-20 or 1-9,12\n"
           "                        (default 1)\n"
           "  --baud N              reply pacing, 10 bits a byte (default 9600; 0 = none,\n"
           "                        replies go out as soon as the request is complete)\n"
           "  --state factory|demo  initial settings (default demo)\n"
           "  --link PATH           also make PATH a symbolic link to the pseudo-terminal\n"
           "                        (removed on exit)\n"
           "  --lively              every device changes as its own: its temperature wanders\n"
           "                        (25-59 degrees), its limiter attenuates for a few seconds\n"
           "                        every minute or few, its presets have names of its own and\n"
           "                        one of them is current, another recalled every 5-15 min;\n"
           "                        the same id always behaves the same\n"
           "  --trace FILE          write one line per frame received and sent: milliseconds\n"
           "                        since start, direction, the frame in hex\n"
           "Faults (N counts replies over the whole bus):\n"
           "  --silent              never reply\n"
           "  --bad-ident           answer the identification request with another string\n"
           "  --ignore-writes       take no write (reads are answered as ever)\n"
           "  --drop-every N        do not send every Nth reply\n"
           "  --corrupt-every N     send every Nth reply with a wrong end byte\n"
           "  --noise-every N       send random bytes before every Nth reply\n"
           "  --cut-id ID           send every reply of the device on id ID cut short, as\n"
           "                        when two devices on one id answer at once\n"
           "  --delay-ms N          wait N ms more before each reply\n"
           "  --off-bus ID:AFTER_MS:FOR_MS\n"
           "                        take the device on id ID off the bus from AFTER_MS after\n"
           "                        start for FOR_MS: it neither hears nor answers, then is\n"
           "                        back (may be given more than once)\n"
           "  --hangup-after-ms N   close the pseudo-terminal after N ms, as an unplugged\n"
           "                        adapter does, and exit\n"
           "  --help                show this text\n";
}

// Options may come in any order. Giving one again replaces its earlier value, except --off-bus,
// which adds another entry. argv[0] is skipped, and with no further arguments the defaults are
// returned.
SimParse ParseSimOptions(int argc, const char* const* argv) {
    SimParse result;
    SimOptions opt;
    // For messages built in a branch. The lambdas below write result.error themselves, so after
    // one of them fails the branch just returns the result.
    auto fail = [&](std::string message) {
        result.error = std::move(message);
        return result;
    };

    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::optional<std::string_view> inlineValue;
        // Splits at the first equals sign only, so "--link=/tmp/a=b" keeps "/tmp/a=b" as its
        // value. A single-dash argument is not split: "-h=1" ends up as an unknown option.
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            inlineValue = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        }
        // True when the option stands alone; "--silent=1" is an error, not a way to switch it on.
        auto flag = [&]() {
            if (inlineValue)
                result.error = std::string(arg) + " takes no value";
            return !inlineValue;
        };
        // An inline value wins, even an empty one: "--ids=" has a value, and it is up to the
        // option to refuse it.
        auto value = [&]() -> std::optional<std::string_view> {
            if (inlineValue)
                return inlineValue;
            if (i + 1 >= argc) {
                result.error = std::string(arg) + " needs a value";
                return std::nullopt;
            }
            // Moves the loop's own index, so the argument used as a value is not parsed as an
            // option next. It is taken whatever it looks like, even with leading dashes. Call this
            // once per option.
            return std::string_view(argv[++i]);
        };
        // Leaves the message in place whether the value is missing or out of range. By now `arg`
        // has lost any "=value" part, so the message names the bare option.
        auto number = [&](int lo, int hi) -> std::optional<int> {
            const auto v = value();
            if (!v)
                return std::nullopt;
            const auto n = parseInt(*v, lo, hi);
            if (!n)
                result.error = std::string(arg) + ": \"" + std::string(*v) +
                               "\" is not a whole number from " + std::to_string(lo) + " to " +
                               std::to_string(hi);
            return n;
        };

        // Ends the walk at once: arguments after --help are not checked, while a mistake before it
        // has already been reported.
        if (arg == "--help" || arg == "-h") {
            if (!flag())
                return result;
            result.help = true;
            return result;
        } else if (arg == "--ids") {
            const auto v = value();
            if (!v)
                return result;
            auto ids = parseIds(*v, result.error);
            if (!ids)
                return result;
            // Replaces the whole default list instead of adding to it.
            opt.bus.ids = std::move(*ids);
        } else if (arg == "--baud") {
            const auto n = number(0, kMaxBaud);
            if (!n)
                return result;
            opt.bus.baud = *n;
        } else if (arg == "--state") {
            const auto v = value();
            if (!v)
                return result;
            if (*v == "factory")
                opt.bus.state = InitialState::Factory;
            else if (*v == "demo")
                opt.bus.state = InitialState::Demo;
            else
                return fail("--state: \"" + std::string(*v) + "\" is neither factory nor demo");
        } else if (arg == "--link" || arg == "--trace") {
            const auto v = value();
            if (!v)
                return result;
            // Catches "--trace=" and an empty quoted argument, which value() lets through.
            if (v->empty())
                return fail(std::string(arg) + " needs a path");
            (arg == "--link" ? opt.link : opt.trace) = std::string(*v);
        } else if (arg == "--lively") {
            if (!flag())
                return result;
            opt.bus.lively = true;
        } else if (arg == "--off-bus") {
            const auto v = value();
            if (!v)
                return result;
            auto off = parseOffBus(*v, result.error);
            if (!off)
                return result;
            opt.bus.faults.offBus.push_back(*off);
        } else if (arg == "--silent") {
            if (!flag())
                return result;
            opt.bus.faults.silent = true;
        } else if (arg == "--bad-ident") {
            if (!flag())
                return result;
            opt.bus.faults.badIdent = true;
        } else if (arg == "--ignore-writes") {
            if (!flag())
                return result;
            opt.bus.faults.ignoreWrites = true;
        } else if (arg == "--drop-every" || arg == "--corrupt-every" || arg == "--noise-every") {
            // Starts at 1, as there is no "every 0th" reply; leaving the option out is how to go
            // without the fault.
            const auto n = number(1, kMaxCount);
            if (!n)
                return result;
            (arg == "--drop-every"      ? opt.bus.faults.dropEvery
             : arg == "--corrupt-every" ? opt.bus.faults.corruptEvery
                                        : opt.bus.faults.noiseEvery) = *n;
        } else if (arg == "--cut-id") {
            // Only the range is checked, not whether --ids names this id: that option may still
            // follow.
            const auto n = number(model::SystemData::kMinDeviceId, model::SystemData::kMaxDeviceId);
            if (!n)
                return result;
            opt.bus.faults.cutId = *n;
        } else if (arg == "--delay-ms") {
            const auto n = number(0, kMaxCount);
            if (!n)
                return result;
            opt.bus.faults.extraDelay = std::chrono::milliseconds(*n);
        } else if (arg == "--hangup-after-ms") {
            const auto n = number(0, kMaxHangupMs);
            if (!n)
                return result;
            opt.hangupAfter = std::chrono::milliseconds(*n);
        } else {
            // Quotes argv[i] and not `arg`, so the user sees the argument as typed, including any
            // "=value".
            return fail("unknown option \"" + std::string(argv[i]) + "\" (see --help)");
        }
    }
    result.options = std::move(opt);
    return result;
}

} // namespace device
