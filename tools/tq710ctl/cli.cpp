/*
 * Turns a command line into one call of a command function, and the outcome into an exit status.
 * Run is the entry: it hands the arguments to Dispatch, which parses them, answers version and
 * help requests itself, refuses options that do not fit the command, fills an Options value and
 * calls the function the command's table entry points to. The same table feeds the lookup by name
 * and both help texts, so these agree on the names. A bad command line ends in UsageFail, which
 * the code here relies on not to return; a Failure that reaches Run becomes a message and an exit
 * code.
 */
#include "cli.h"

#include "commands.h"
#include "fields.h"
#include "output.h"

#include "link/network_location.h"
#include "model/id_list.h"
#include "model/system_data.h"
#include "tuning/fit.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>

namespace ctl {

namespace {

// One row of the command table: the texts the two help screens are put together from, and what
// Dispatch needs to start the command. The text members are plain pointers and nothing here frees
// or copies them, so they must point to string literals or other storage that lasts as long as the
// program.
struct CommandDef {
    const char* name;
    // GlobalHelp puts two blanks before it and pads it to the summary column; CommandHelp puts it
    // after "Usage: tq710ctl [OPTIONS] ". It therefore starts with the command's name, which
    // neither of them adds.
    const char* synopsis; // after "tq710ctl [OPTIONS] "
    const char* summary;  // the line of the global help
    // Kept free of line breaks, since Wrapped breaks it at blanks and counts columns from the
    // words alone; a newline inside would upset the count.
    const char* details;  // what COMMAND --help adds
    // Printed exactly as it stands, unlike details: the line breaks, the two blanks of indent and
    // the column of the explanations are part of the string, and it has to end with a newline of
    // its own.
    const char* options;  // the command's own options, or nullptr
    // Gets the filled Options, whose args no longer hold the command's name, and returns the exit
    // status of the program. It may also throw Failure, which Run turns into a message and a
    // status.
    int (*run)(const Options&);
    // Where this is false, Dispatch refuses --json before the command is started, so the function
    // need not look at the flag.
    bool json; // has a machine-readable form
};

// The order here is the order in the global help. The size is part of the type and has to grow
// with a new entry: too many entries do not compile, while too few would leave zeroed rows at the
// end with a null run. A name is also spelled out in Dispatch, in the list of option owners and in
// the checks for single commands, and in CommandHelp for set, so renaming a command means changing
// it there too.
const std::array<CommandDef, 21> kCommands = {{
    {"ports", "ports", "list serial ports (system ports, --port paths, network ports)",
     "Lists the system's serial ports, sorted by name, then the paths given with --port, then "
     "the network ports added in the window's Link menu.",
     nullptr, RunPorts, true},
    {"search", "search [--quick]", "probe the bus and print the ids that answer",
     "Sends a meter request to every wire id from 0 to 250 (--quick: 0 to 10), 100 ms each, "
     "and prints the id (wire id + 1) of every device that answers its own probe. About 25 s, "
     "1.1 s with --quick. Exits 1 when nobody answers.",
     "  --quick    probe ids 1 to 11 only\n", RunSearch, true},
    {"info", "info",
     "identification, current preset, preset names, temperature, attenuation, threshold",
     "Reads the identification, the preset names, the device-wide data and the meters.", nullptr,
     RunInfo, true},
    {"get", "get [CHANNEL]",
     "print the settings of the working group (all channels, or main|high|mid|low)",
     "Reads the working group and prints every field of the channels, with the index the "
     "device stores.",
     nullptr, RunGet, true},
    {"set", "set ASSIGNMENT...",
     "change fields of the working group, e.g. main.eq3.freq=1000 high.mute=on",
     "Each ASSIGNMENT is FIELD=VALUE. The working group is read, the fields are changed, the "
     "blocks that changed are written (350 ms apart) and read back; then every field is "
     "printed as stored. All assignments are checked before anything is sent.\n"
     "Examples: main.eq3.freq=1000 high.eq1.gain=-6.5 high.eq1.q=1.414 high.eq1.type=HS12 "
     "mid.hpf.freq=80 mid.hpf.type=24db-LR low.gain=-3 low.delay=1.2ms high.mute=on "
     "low.polarity=- low.recoup=on high.limiter.threshold=-6dB high.limiter.release=3000ms",
     nullptr, RunSet, false},
    {"preset", "preset list | preset load N | preset save N NAME",
     "list the preset slots, recall slot N, or store the working group as slot N",
     "list: the names of the eight slots. load N: recalls slot N (1 to 8) into the working "
     "group. save N NAME: stores the working group into slot N under NAME (at most 19 "
     "printable characters; quote a name with blanks) and reads the names back.",
     nullptr, RunPreset, true},
    {"pull", "pull FILE.datdsp", "save the working group to a one-group file",
     "Reads the working group and writes it, as the window does, to a one-group file. The "
     "file is replaced whole or not at all.",
     nullptr, RunPull, false},
    {"push", "push FILE.datdsp", "write a one-group file into the working group",
     "Checks the file, writes it into the working group, waits 9.7 s as the window does and "
     "reads the group back to compare.",
     nullptr, RunPush, false},
    {"backup", "backup FILE.datgrp", "save all twenty stored groups to an all-groups file",
     "Checks that the file can be written, reads stored groups 1 to 20, 980 ms apart (about "
     "20 s), and writes them to an all-groups file. A lost or stray reply stops the transfer; "
     "no file is written then.",
     nullptr, RunBackup, false},
    {"restore", "restore FILE.datgrp", "write an all-groups file into the twenty stored groups",
     "Checks the whole file, then writes groups 1 to 20, each 1500 ms after the end of the one "
     "before on the line (about 45 s), reads "
     "the preset names as the window does afterwards, and reads every group back, 980 ms "
     "apart (about 20 s): the groups the device does not hold as the file has them are named, "
     "and the command fails.",
     nullptr, RunRestore, false},
    {"import-filters", "import-filters CHANNEL FILE [--rate HZ] [--apo-channel NAME] [--dry-run]",
     "fit a REW or Equalizer APO filter file to a channel and write it",
     "CHANNEL is main, high, mid or low; FILE holds filters as REW (\"Export filter settings as "
     "text\") and Equalizer APO write them. The file is checked and fitted before the port is "
     "opened: a line that holds no filter, or one beyond the unit's ranges, is named with its "
     "number, and a file the channel cannot follow (more filters than it has bands) is refused; "
     "either way nothing is sent. The peaking and shelving filters are fitted to the channel's ten "
     "bands, the low- "
     "and high-passes to its crossovers, by comparing the responses from 20 Hz to 20 kHz (of a "
     "44.1 or 48 kHz design, up to three quarters of its Nyquist frequency). The "
     "working group is read, the table of the fit (each band as the file has it, as it is set, "
     "and the error) is printed with the channel's largest error over the range compared (a "
     "single band's may be larger: their errors partly cancel), and the blocks that change are "
     "written (350 ms apart) and read back. Bands the file does not use are set flat; crossovers "
     "it has "
     "no filter for stay as they are. A preamp in the file is reported, not applied. Of an "
     "Equalizer APO file with \"Channel:\" sections for several channels one channel is taken, "
     "named by --apo-channel; the other sections, and its commands that are no filters "
     "(\"Include:\", \"Delay:\", \"GraphicEQ:\", \"Copy:\", \"Device:\", ...), are named as not "
     "applied. The file may be UTF-8, 8-bit or UTF-16 text with its byte order mark.",
     "  --rate HZ           the rate the file's filters were designed at: 44100, 48000\n"
     "                      or 96000, also written 44.1k, 48k, 96k; without it the\n"
     "                      rate the file's note names (an export's 96 kHz), else 48000\n"
     "  --apo-channel NAME  the channel of an Equalizer APO file whose sections are\n"
     "                      taken, as its \"Channel:\" lines name it (L, R, SUB, ...)\n"
     "  --dry-run           read the working group and print the fit; write nothing\n",
     RunImportFilters, false},
    {"export-filters", "export-filters CHANNEL [FILE]",
     "write a channel's bands as a REW or Equalizer APO filter text file",
     "Reads the working group and writes the ten bands of CHANNEL (main, high, mid or low) in "
     "the text format REW and Equalizer APO read, to FILE or, without it, to standard output. "
     "Each band is written as the cookbook filter the unit makes of it at its own 96 kHz, so "
     "that REW draws what the unit does and import-filters --rate 96000 gives back the same "
     "settings; flat bands are written OFF. FILE is checked before "
     "anything is read and is replaced whole or not at all.",
     nullptr, RunExportFilters, false},
    {"set-id", "set-id N [--yes]", "give the addressed device the id N (asks unless --yes)",
     "Reads the device-wide data, probes id N three times, 300 ms apart (a whole frame "
     "with id N means it is taken; bytes that are no whole frame mean nobody can tell: "
     "either way nothing is changed), asks, writes the system block with the new id and reads "
     "it back at the new id. Answering no ends with exit status 3.",
     "  --yes      do not ask\n", RunSetId, false},
    {"threshold", "threshold DEGREES",
     "set the temperature threshold (70 down to 10 in steps of 2)",
     "Reads the device-wide data, writes the system block with the new threshold and reads "
     "it back.",
     nullptr, RunThreshold, false},
    {"meter", "meter [--watch]", "one meter reading, or one every 350 ms until interrupted",
     "Prints the temperature and the attenuation the device applies; --watch goes on until "
     "Ctrl+C (with --json, one object a line).",
     "  --watch    read every 350 ms until interrupted\n", RunMeter, true},
    {"status", "status [--ids LIST | --site FILE]",
     "the health of several units: state, temperature, preset, last seen",
     "Reads each unit listed, one request after another as the bus allows: its preset names, "
     "its device-wide data and its meters; a unit that leaves two requests in a row unanswered "
     "is offline. Without --ids or --site it reads the unit of --id. --site FILE takes the "
     "buses and the units with their names from a site file (.tq710site) and reads every bus "
     "at once. Prints a table: id, name, bus, state, temperature, threshold, attenuation, "
     "current preset and when the unit was last seen. With --json the result is a list of one "
     "object per unit with the fields id, name, bus, online, state (offline, hot, limiting or "
     "online), temperature (as the monitoring box shows it: \">=70\", \"42\", \"<=10\"), "
     "threshold, attenuation_db, preset {number, name} and last_seen (ISO 8601, UTC), each "
     "null where it is not known. A unit is hot within 5 degrees of its threshold or over it, "
     "limiting while it attenuates; both are online. Exits 1 when any unit is offline, naming "
     "the offline ids on standard error.",
     "  --ids LIST   the units on --port, as ids and ranges of ids: 1-9,12\n"
     "  --site FILE  the buses and the units of a site file\n",
     RunStatus, true},
    {"watch", "watch [--ids LIST | --site FILE] [--interval S]",
     "keep an eye on several units: a line per change until interrupted",
     "Reads the units listed (as status lists them) round-robin until Ctrl+C: the meters every "
     "turn, the device-wide data every minute and after a recall, the names once; an offline "
     "unit is asked again after 2, 4, 8 ... up to 60 s. Prints a line for every health event "
     "(online, offline, hot, cool, limiting, unlimited, preset) and for every other change of "
     "a unit's status (change: its temperature moved, its preset's name came in), with the "
     "time, the unit and its status. With --json one object a line whose result holds the "
     "time, the event and the fields of status. These requests to other units are an "
     "addition to what the bus carries for one unit, made only while watch runs. Ctrl+C ends "
     "it with exit status 130 and says how long it watched.",
     "  --ids LIST    the units on --port, as ids and ranges of ids: 1-9,12\n"
     "  --site FILE   the buses and the units of a site file\n"
     "  --interval S  the least time between two reads of one unit, in seconds\n"
     "                (default 1; fractions such as 0.5 are taken)\n",
     RunWatch, true},
    {"copy",
     "copy --from ID|FILE --to LIST [--sections LIST] [--stored LIST] [--dry-run] "
     "[--one-at-a-time]",
     "copy the working group (or sections of it) to other units and read each back",
     "The source is the unit of --from ID (read first) or a one-group file (.datdsp); the "
     "targets are the ids of --to, each once, the source not among them. Without --sections "
     "the whole working group is written with the one-group write and read back after the "
     "unit's 9.7 s; with --sections only the blocks of the sections named that differ are "
     "written, each holding the source's values for those fields and the target's own for the "
     "rest. The sections are CHANNEL.eq, CHANNEL.crossover and CHANNEL.strip (CHANNEL: main, "
     "high, mid, low), OUTPUT.limiter (OUTPUT: high, mid, low) and bridge; the bridge mode is "
     "the amplifier's wiring and changes only when bridge is named. The id, the threshold and "
     "the preset names are never copied: nothing is stored into a preset slot. --stored copies "
     "stored groups besides, without names: the source unit's own, or with a file as source "
     "those of the all-groups file of --stored-from. The targets' writes are interleaved, so "
     "that one unit's wait is another's write; --one-at-a-time takes one after the other. Each "
     "target is read back and compared; the blocks that differ are written once more and read "
     "again. Each target ends verified, differs (the fields named), offline, not verified (its "
     "read-back was lost, spoilt or another unit's), or, when interrupted, not started or "
     "half-written. Standard error shows each target's steps; standard output the report, one "
     "line a target with its differences below it. With --json one JSON object a line, a line a "
     "target: {\"id\": 3, \"result\": \"verified\", \"differences\": [{\"field\", \"from\", "
     "\"to\", \"text\"}], \"bridge_left_alone\", \"whole_group\", \"blocks\", "
     "\"stored_differing\", \"why\"}. --dry-run writes nothing: it reads every target and prints "
     "what differs and what would be written. Everything given is checked before the first "
     "frame: a damaged file or one of the other kind, an id listed twice, the source among the "
     "targets, an unknown section, a stored group outside 1-20. Exits 0 when every target is "
     "verified (a dry run: when every target could be read), 1 when one is not, naming it, "
     "and 130 on Ctrl+C, after the report so far.",
     "  --from ID|FILE      the source: a unit's id, or a one-group file (.datdsp)\n"
     "  --to LIST           the targets, as ids and ranges of ids: 2-9,12\n"
     "  --sections LIST     sections to copy, between commas: high.eq,mid.crossover;\n"
     "                      without it the whole working group\n"
     "  --stored LIST       stored groups 1 to 20 copied besides: 1-5,8\n"
     "  --stored-from FILE  with a file as source: the all-groups file (.datgrp)\n"
     "                      whose groups --stored copies\n"
     "  --dry-run           read the targets and print what differs; write nothing\n"
     "  --one-at-a-time     each target to its read-back before the next\n",
     RunCopy, true},
    {"check", "check --against FILE --ids LIST [--sections LIST] | check --site FILE",
     "the drift check: what units hold otherwise than a file or their reference",
     "Reads the working group of each unit of --ids and compares it with the group of the "
     "one-group file of --against, or, with --site, each unit of a site file that has a "
     "reference with its reference (saved by tq710ctl reference), bus by bus; --sections "
     "compares those sections only. Nothing is written. Prints each unit's result (matches, "
     "differs with the fields that differ, offline); a site's units without a reference are "
     "listed as no reference. With --json one JSON object a line, a line a unit, as copy "
     "--json prints them (result \"matches\" for a unit that holds it, \"bus\" with --site). "
     "Exits 1 when any unit differs or could not be read, naming them on standard error; 0 "
     "when all match.",
     "  --against FILE   the one-group file (.datdsp) the units should hold\n"
     "  --ids LIST       the units on --port: 1-9,12\n"
     "  --sections LIST  compare these sections only: high.eq,bridge\n"
     "  --site FILE      compare each unit of a site file with its reference\n",
     RunCheck, true},
    {"reference", "reference --site FILE --ids LIST (--from-unit | --file FILE)",
     "save units' expected working groups in a site file, for check --site",
     "Stores, as the reference of every unit of the site file with one of the ids listed, "
     "either the working group the unit holds (--from-unit: each read on its bus) or the group "
     "of a one-group file (--file). Every unit is read before the site file is written; the "
     "file is replaced whole or not at all.",
     "  --site FILE   the site file (.tq710site), read and written\n"
     "  --ids LIST    the units, as the site file lists their ids: 1-9,12\n"
     "  --from-unit   read each unit's working group\n"
     "  --file FILE   take the group of a one-group file (.datdsp)\n",
     RunReference, false},
    {"serve", "serve (--port LOCATION... [--ids LIST] | --site FILE) [--listen ADDRESS:PORT] [...]",
     "run the control service: own the buses and answer HTTP/JSON",
     "Opens every bus (each --port, or the buses of a site file) and keeps polling its units "
     "as watch does, until SIGTERM or Ctrl+C; a bus whose port or gateway goes away is opened "
     "again after 1, 2, 4 ... up to 30 s, and silent units never close it. Answers HTTP/JSON "
     "on --listen: GET /v1/units (every unit's status, with the fields of status --json), "
     "GET /v1/units/ID (one unit's status), GET /v1/health (each bus: connected, connecting "
     "or lost) and GET /v1/openapi.json; errors are {\"error\": \"...\"}. The units are those "
     "of --ids on every --port, or the site's; without either, ids 1 to 11 (the ids the quick "
     "search probes; a full sweep of the bus is not made). A unit id on two buses is refused: "
     "ids name units in the routes. The service listens on loopback only, unless --listen "
     "names another address, which needs --token-file: lines \"rw TOKEN\" or \"ro TOKEN\", "
     "each token at least 128 bits, the file of mode 0600; every request then needs "
     "\"Authorization: Bearer TOKEN\". The Host header must name the listen address, "
     "\"localhost\" or an --allow-host name, with the port; a request from a browser page "
     "of another Origin than --allow-origin is refused. Exits 2 when it is refused at start, "
     "0 once stopped.",
     "  --port LOCATION        a bus: a serial port or a gateway (repeatable)\n"
     "  --ids LIST             the units on each --port: 1-9,12 (default 1-11)\n"
     "  --site FILE            the buses and the units of a site file\n"
     "  --listen ADDRESS:PORT  where to answer (default 127.0.0.1:5380)\n"
     "  --token-file FILE      the tokens every request must carry\n"
     "  --allow-origin ORIGIN  a browser origin let in, exactly: http://host:port\n"
     "  --allow-host NAME      a further name the Host header may give (repeatable)\n"
     "  --allow-admin          accepted; the administrators' routes are not served yet\n",
     RunServe, false},
}};

// Looks a command up by its exact name: case counts and abbreviations are not taken, so "Get" or
// "stat" finds nothing. The pointer leads into the static table, stays valid for the whole run and
// is not the caller's to free.
const CommandDef* FindCommand(const QString& name) {
    // By reference, because the address of the element is returned; the address of a loop copy
    // would dangle as soon as the function returned.
    for (const CommandDef& c : kCommands)
        if (name == QLatin1String(c.name))
            return &c;
    // An unknown name is no error yet: Dispatch asks before it has looked at --version and --help,
    // and decides afterwards what a missing command means.
    return nullptr;
}

// Counted from 0, so 33 blanks stand before a summary. GlobalHelp pads the synopsis to this column
// and Wrapped indents its further lines by it; both must use the same number or the summaries come
// out ragged. With the width below, 80 - 33 = 47 characters are left for each summary line.
constexpr int kSummaryColumn = 33;
constexpr int kHelpWidth = 80;

// A summary in its column, broken between words to stay within the help's width.
QString Wrapped(const QString& text) {
    // The first line gets no indent, because the caller has already brought the output to the
    // summary column; the lines after it bring their own. No newline is put at the end either,
    // GlobalHelp adds it.
    QString out;
    // The column where the next character goes. Being equal to kSummaryColumn doubles as the sign
    // that the line is still empty, which is what the two conditions below test.
    int column = kSummaryColumn;
    for (const QString& word : text.split(QLatin1Char(' '))) {
        // The 1 is the blank that would go before the word. At column 70 a word of 9 letters still
        // fits, 70 + 1 + 9 = 80, and one of 10 goes to the next line. On an empty line the test is
        // skipped, so a word too long for the column stands alone and sticks out, instead of
        // leaving an empty line before it.
        if (column > kSummaryColumn && column + 1 + word.size() > kHelpWidth) {
            out += QStringLiteral("\n") + QString(kSummaryColumn, QLatin1Char(' '));
            column = kSummaryColumn;
        } else if (column > kSummaryColumn) {
            // A blank goes before a word that follows another one, not after each word, so a
            // broken line has no blank at its end.
            out += QLatin1Char(' ');
            ++column;
        }
        out += word;
        column += static_cast<int>(word.size());
    }
    return out;
}

// Puts the global help together from a fixed head, one entry for each row of kCommands and a fixed
// tail. Head and tail are not wrapped by code: their lines are broken by hand to fit the width,
// and a change to them has to keep that up.
QString GlobalHelp() {
    QString h = QStringLiteral(
        "Usage: tq710ctl [OPTIONS] COMMAND [ARGS]\n"
        "Controls TQ710 three-way loudspeaker processors on their RS-485 bus (9600 baud)\n"
        "through a serial port or a serial device server on the network, as the TQ710-PRM\n"
        "program does: settings of the working group, presets, preset files, filter files\n"
        "of REW and Equalizer APO, device ids and the temperature threshold.\n"
        "\n"
        "Options:\n"
        "  --port PATH    serial port of the bus, or a serial device server as\n"
        "                 tcp://HOST:PORT or rfc2217://HOST:PORT; without it the system's\n"
        "                 only serial port\n"
        "  --id N         the device to talk to, 1 to 250 (default 1)\n"
        "  --broadcast    send the writes of set, push and preset save to every device on\n"
        "                 the bus; the device of --id answers the reads they need.\n"
        "                 Device-wide changes (set-id, threshold) are never broadcast\n"
        "  --json         machine-readable output (get, info, search, meter, preset list,\n"
        "                 ports, status, watch): one JSON object {\"command\": \"get\",\n"
        "                 \"port\": PORT, \"id\": N, \"result\": ...}; port and id are null\n"
        "                 where the command has none (ports: both, search and status: the\n"
        "                 id, status on several buses: the port). copy and check print\n"
        "                 one object a line for each unit instead (see their --help)\n"
        "  --quiet        no progress on standard error\n"
        "  -h, --help     this text; tq710ctl COMMAND --help tells about one command\n"
        "  --version      the version\n"
        "\n"
        "Commands:\n");
    for (const CommandDef& c : kCommands) {
        // The two blanks of indent count towards the column. "ports" gives 7 characters and is
        // padded with 26 blanks to 33. A synopsis of 31 characters or more reaches the column, so
        // the summary moves to a line of its own; with 30 one blank is left between the two.
        QString line = QStringLiteral("  ") + QLatin1String(c.synopsis);
        if (line.size() >= kSummaryColumn)
            line += QStringLiteral("\n") + QString(kSummaryColumn, QLatin1Char(' '));
        // leftJustified does nothing to a string that is already long enough, so the long case,
        // which has its newline and 33 blanks by now, passes through unchanged.
        h += line.leftJustified(kSummaryColumn) + Wrapped(QLatin1String(c.summary)) +
             QStringLiteral("\n");
    }
    // These numbers are plain text, not built from the kExit constants the code returns, so a
    // change to one has to be made in the other as well.
    h += QStringLiteral(
        "\n"
        "Exit status:\n"
        "  0    success\n"
        "  1    the device, the port or a file failed, or a unit status reads is\n"
        "       offline, or a unit of copy or check is not verified or differs;\n"
        "       one line on standard error says what\n"
        "  2    the command line is wrong\n"
        "  3    the user declined a change that was asked about (set-id)\n"
        "  130  interrupted (Ctrl+C or SIGTERM) while talking to a device, also when\n"
        "       started with SIGINT ignored; standard error says how far it got\n");
    return h;
}

// Paragraphs broken between words to stay within the help's width.
QString Paragraphs(const QString& text) {
    // Each newline in the text starts a paragraph and is kept as a line break, which is how the
    // examples in the details of set get a line of their own. Within a paragraph runs of blanks
    // shrink to one, so text with aligned columns must not go through here.
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        for (const QString& word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // The same rule as in Wrapped, with a line that starts at 0: 75 characters, a blank
            // and a word of 4 make 80 and stay together, a word of 5 starts a new line. The check
            // for an empty line keeps an overlong word from pushing out a blank line first.
            if (!line.isEmpty() && line.size() + 1 + word.size() > kHelpWidth) {
                lines << line;
                line.clear();
            }
            line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
        }
        // Writes out the last, unfinished line of the paragraph. An empty paragraph adds an empty
        // line here, so two newlines in a row in the text give a visible gap.
        lines << line;
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Builds the help of one command in a fixed order: usage line, summary, details, then the
// command's own options if it has some. Only the details are wrapped; the synopsis and the summary
// go out as one line each, however long they are.
QString CommandHelp(const CommandDef& c) {
    QString h = QStringLiteral("Usage: tq710ctl [OPTIONS] ") + QLatin1String(c.synopsis) +
                QStringLiteral("\n") + QLatin1String(c.summary) + QStringLiteral("\n\n") +
                Paragraphs(QLatin1String(c.details));
    if (c.options)
        h += QStringLiteral("\nOptions:\n") + QLatin1String(c.options);
    // The fields that set accepts are asked for when the help is printed and not copied into the
    // table, so the list shown comes from the same function as the rest of the program can use.
    if (QLatin1String(c.name) == QLatin1String("set"))
        h += QStringLiteral("\n") + QString::fromStdString(FieldListText());
    h += QStringLiteral("\nSee tq710ctl --help for the options of every command.\n");
    return h;
}

// The time scale of the test hook: a factor above 0 and at most 1.
double TimeScale(const QString& text) {
    bool ok = false;
    const double f = text.toDouble(&ok);
    // Written as !(f > 0) and not as f <= 0 so that a NaN is refused too, since each comparison
    // with it is false. Infinity fails the second test. The upper bound means the hook can shorten
    // the pauses but not stretch them, and 0, which would remove them altogether, is not taken.
    if (!ok || !(f > 0) || f > 1)
        UsageFail(
            QStringLiteral("--time-scale: expected a factor above 0 and at most 1, got \"%1\"")
                .arg(text));
    return f;
}

// The design rate of a filter file: in Hz, or in kHz with a "k" ("44.1k").
double DesignRate(const QString& text) {
    // Only the last letter is looked at, in either case. "44.1k" loses it and becomes 44.1 * 1000
    // = 44100, and "48000" is read as it stands. A lone "k" leaves an empty text, which does not
    // convert and ends in the usage error.
    const bool kilo = text.endsWith(QLatin1Char('k'), Qt::CaseInsensitive);
    bool ok = false;
    const double hz = (kilo ? text.chopped(1) : text).toDouble(&ok) * (kilo ? 1000 : 1);
    // Being a number is not enough: tuning::IsDesignRate decides which rates exist, so a new one
    // has to be added there, and then in this message and in the help of import-filters, which
    // name the rates as text.
    if (!ok || !tuning::IsDesignRate(hz))
        UsageFail(QStringLiteral("--rate: expected a design rate of 44100, 48000 or 96000, got "
                                 "\"%1\"")
                      .arg(text));
    return hz;
}

// The least time between two reads of one unit, in seconds; at most a day.
int IntervalMs(const QString& text) {
    // The cap also protects the conversion below: 86400 s are 86,400,000 ms, well within an int,
    // whereas an unbounded number could overflow it.
    constexpr double kLongestSeconds = 86400;
    bool ok = false;
    const double s = text.toDouble(&ok);
    if (!ok || !(s > 0) || s > kLongestSeconds)
        UsageFail(QStringLiteral("--interval: expected a number of seconds above 0 and at most "
                                 "%1, got \"%2\"")
                      .arg(kLongestSeconds)
                      .arg(text));
    // Rounds to whole milliseconds and lifts the result to at least 1. "0.5" gives 500; "0.0001"
    // passes the check above, rounds to 0 and becomes 1, so the interval handed on is not zero.
    return std::max(1, static_cast<int>(std::lround(s * 1000)));
}

// Works in a fixed order: parse, --version, --help, a missing or unknown command, options against
// the command, options against each other, then the values. The later steps use command without
// asking whether it is null, so they have to stay behind the check for an unknown one. Anything
// wrong is reported here before the command's function is called, and the first problem found is
// the one the user sees.
int Dispatch(const QStringList& arguments) {
    QCommandLineParser parser;
    // Makes "-port" mean the same as "--port". By default Qt would take it apart into the
    // single-letter options p, o, r and t.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // An option built with a value name takes a value, one without is a switch. The empty text in
    // between is Qt's description, which goes unused: the help comes from GlobalHelp and
    // CommandHelp, so a new option has to be written into their texts by hand.
    const QCommandLineOption port(QStringLiteral("port"), QString(), QStringLiteral("PATH"));
    const QCommandLineOption id(QStringLiteral("id"), QString(), QStringLiteral("N"));
    const QCommandLineOption broadcast(QStringLiteral("broadcast"));
    const QCommandLineOption json(QStringLiteral("json"));
    const QCommandLineOption quiet(QStringLiteral("quiet"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    const QCommandLineOption quick(QStringLiteral("quick"));
    // The switch of the meter command, not the command of the same name; the table of owners below
    // refuses it with the watch command.
    const QCommandLineOption watch(QStringLiteral("watch"));
    const QCommandLineOption yes(QStringLiteral("yes"));
    const QCommandLineOption rate(QStringLiteral("rate"), QString(), QStringLiteral("HZ"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"));
    const QCommandLineOption apoChannel(QStringLiteral("apo-channel"), QString(),
                                        QStringLiteral("NAME"));
    const QCommandLineOption ids(QStringLiteral("ids"), QString(), QStringLiteral("LIST"));
    const QCommandLineOption site(QStringLiteral("site"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption interval(QStringLiteral("interval"), QString(), QStringLiteral("S"));
    // Test hook, not for users: every pacing interval of the client times FACTOR, so that
    // the tests run the transfers quickly. Hidden from --help and the manual page.
    QCommandLineOption timeScale(QStringLiteral("time-scale"), QString(), QStringLiteral("FACTOR"));
    timeScale.setFlags(QCommandLineOption::HiddenFromHelp);
    const QCommandLineOption from(QStringLiteral("from"), QString(), QStringLiteral("ID|FILE"));
    const QCommandLineOption to(QStringLiteral("to"), QString(), QStringLiteral("LIST"));
    const QCommandLineOption sections(QStringLiteral("sections"), QString(),
                                      QStringLiteral("LIST"));
    const QCommandLineOption stored(QStringLiteral("stored"), QString(), QStringLiteral("LIST"));
    const QCommandLineOption storedFrom(QStringLiteral("stored-from"), QString(),
                                        QStringLiteral("FILE"));
    const QCommandLineOption oneAtATime(QStringLiteral("one-at-a-time"));
    const QCommandLineOption against(QStringLiteral("against"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption fromUnit(QStringLiteral("from-unit"));
    const QCommandLineOption file(QStringLiteral("file"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption listen(QStringLiteral("listen"), QString(),
                                    QStringLiteral("ADDRESS:PORT"));
    const QCommandLineOption tokenFile(QStringLiteral("token-file"), QString(),
                                       QStringLiteral("FILE"));
    const QCommandLineOption allowOrigin(QStringLiteral("allow-origin"), QString(),
                                         QStringLiteral("ORIGIN"));
    const QCommandLineOption allowHost(QStringLiteral("allow-host"), QString(),
                                       QStringLiteral("NAME"));
    const QCommandLineOption allowAdmin(QStringLiteral("allow-admin"));
    // An option declared above counts only once it is in this list, since parse refuses names it
    // does not know. The parser keeps its own copies and is asked by name afterwards, so the
    // objects above serve as keys from here on.
    parser.addOptions({port,        id,         broadcast, json,     quiet,  help,       version,
                       quick,       watch,      yes,       rate,     dryRun, apoChannel, ids,
                       site,        interval,   timeScale, from,     to,     sections,   stored,
                       storedFrom,  oneAtATime, against,   fromUnit, file,   listen,     tokenFile,
                       allowOrigin, allowHost,  allowAdmin});

    // parse, unlike process, neither prints nor ends the program, so errors take the same way out
    // as the others here. It skips the first argument as the program's name. As it comes first, an
    // unknown option is an error even next to --help or --version.
    if (!parser.parse(arguments))
        UsageFail(parser.errorText() + QStringLiteral(" (see tq710ctl --help)"));
    // Options may stand before or after the command, the parser sorts them out: "--id 3 get main"
    // leaves "get" and "main" here. A null command can mean that none was given or that the name
    // is unknown; the checks below tell the two apart by whether positional is empty.
    QStringList positional = parser.positionalArguments();
    const CommandDef* command = positional.isEmpty() ? nullptr : FindCommand(positional.front());

    // Comes before the look at the command, so --version succeeds whatever else is on the line,
    // even with an unknown command or together with --help.
    if (parser.isSet(version)) {
        PrintLine(QStringLiteral("tq710ctl ") + QCoreApplication::applicationVersion());
        return kExitOk;
    }
    if (parser.isSet(help)) {
        // Help for a command that does not exist is an error, not a reason to show the global
        // help. For a known one this returns before the checks of the options, so a line that
        // would be refused can still be asked about by adding --help.
        if (!positional.isEmpty() && !command)
            UsageFail(
                QStringLiteral("no command \"%1\" (see tq710ctl --help)").arg(positional.front()));
        std::fputs((command ? CommandHelp(*command) : GlobalHelp()).toUtf8().constData(), stdout);
        return kExitOk;
    }
    // The same text as --help, but on standard error and with the status of a wrong command line,
    // so a script that forgot the command does not take the help for a result.
    if (positional.isEmpty()) {
        std::fputs(GlobalHelp().toUtf8().constData(), stderr);
        return kExitUsage;
    }
    if (!command)
        UsageFail(
            QStringLiteral("no command \"%1\" (see tq710ctl --help)").arg(positional.front()));

    // Options that belong to certain commands, with their owners. The owner text is both shown in
    // the message and taken apart to check it, so it must keep the form "a, b and c" with the
    // exact names of the table. Options missing here, such as --port, --quiet and --time-scale,
    // are taken with every command; a new option of a single command has to be added or it would
    // be silently accepted everywhere.
    for (const auto& [option, owner] :
         {std::pair{&quick, "search"},
          std::pair{&watch, "meter"},
          std::pair{&yes, "set-id"},
          std::pair{&rate, "import-filters"},
          std::pair{&dryRun, "import-filters and copy"},
          std::pair{&apoChannel, "import-filters"},
          std::pair{&ids, "status, watch, check, reference and serve"},
          std::pair{&site, "status, watch, check, reference and serve"},
          std::pair{&interval, "watch"},
          std::pair{&from, "copy"},
          std::pair{&to, "copy"},
          std::pair{&sections, "copy and check"},
          std::pair{&stored, "copy"},
          std::pair{&storedFrom, "copy"},
          std::pair{&oneAtATime, "copy"},
          std::pair{&against, "check"},
          std::pair{&fromUnit, "reference"},
          std::pair{&file, "reference"},
          std::pair{&listen, "serve"},
          std::pair{&tokenFile, "serve"},
          std::pair{&allowOrigin, "serve"},
          std::pair{&allowHost, "serve"},
          std::pair{&allowAdmin, "serve"}}) {
        const QString name = QLatin1String(command->name);
        // Splits at ", " and at " and ", so "import-filters and copy" gives two names. --dry-run
        // then passes with copy, while with get it fails as "--dry-run belongs to import-filters
        // and copy, not to get". Whole names are compared, so part of a name is no match.
        const QStringList owners =
            QString::fromLatin1(owner).split(QRegularExpression(QStringLiteral(", | and ")));
        if (parser.isSet(*option) && !owners.contains(name))
            UsageFail(QStringLiteral("--%1 belongs to %2, not to %3")
                          .arg(option->names().front(), QLatin1String(owner), name));
    }
    // Each names the units to read; --id stays the one unit of the other commands. reference
    // takes the ids of units of its site file.
    const bool reference = QLatin1String(command->name) == QLatin1String("reference");
    // The exception compares addresses, and &ids comes first in one pair only. So reference may
    // have --ids together with --site, which its synopsis asks for, but --id next to either of
    // them is refused for it as for the others.
    for (const auto& [a, b] : {std::pair{&ids, &site}, std::pair{&id, &ids}, std::pair{&id, &site}})
        if (parser.isSet(*a) && parser.isSet(*b) && !(reference && a == &ids))
            UsageFail(QStringLiteral("give --%1 or --%2, not both")
                          .arg(a->names().front(), b->names().front()));

    // These name their units with --from and --to, --ids or a site file.
    for (const char* own : {"copy", "check", "reference", "serve"})
        if (parser.isSet(id) && QLatin1String(command->name) == QLatin1String(own))
            UsageFail(QStringLiteral("--id: %1 names its units otherwise (see tq710ctl %1 --help)")
                          .arg(QLatin1String(own)));

    // A command without a machine-readable form would print text where JSON is awaited.
    if (parser.isSet(json) && !command->json)
        UsageFail(QStringLiteral("--json: %1 has no JSON form (see tq710ctl --help)")
                      .arg(QLatin1String(command->name)));

    // Fields whose option was not given keep the values Options starts with. That is why the
    // options with a value are assigned under an isSet check or through a helper that makes one.
    Options opt;
    // values returns each --port in the order given, as a command may work on several buses. For
    // the options read with value below, the last one on the line wins if it is repeated.
    opt.ports = parser.values(port);
    // A gateway's location is checked before anything is opened, with the form it must have.
    for (const QString& p : opt.ports)
        if (const auto why = transport::NetworkLocationProblem(p.toStdString()))
            UsageFail(QStringLiteral("--port: ") + QString::fromStdString(*why));
    if (parser.isSet(id)) {
        bool ok = false;
        // ok has to be looked at as well as the range, because a text that is no number gives 0
        // and clears it. The number is kept as the user counts; the wire id, which the help of
        // search gives as one less, is not worked out here.
        opt.userId = parser.value(id).toInt(&ok);
        if (!ok || opt.userId < model::SystemData::kMinDeviceId ||
            opt.userId > model::SystemData::kMaxDeviceId)
            UsageFail(QStringLiteral("--id: expected a device id from %1 to %2, got \"%3\"")
                          .arg(model::SystemData::kMinDeviceId)
                          .arg(model::SystemData::kMaxDeviceId)
                          .arg(parser.value(id)));
    }
    // These switches are copied without asking for the command: one that belongs to other commands
    // has been refused above, so it is false here by itself.
    opt.broadcast = parser.isSet(broadcast);
    opt.json = parser.isSet(json);
    opt.quiet = parser.isSet(quiet);
    opt.quick = parser.isSet(quick);
    opt.watch = parser.isSet(watch);
    opt.yes = parser.isSet(yes);
    if (parser.isSet(rate))
        opt.designRate = DesignRate(parser.value(rate));
    opt.dryRun = parser.isSet(dryRun);
    if (parser.isSet(apoChannel)) {
        // Trimmed first, so that "  L " becomes "L" and a name made of blanks is refused like an
        // empty one. Past this point an empty name can no longer be something the user typed.
        opt.apoChannel = parser.value(apoChannel).trimmed();
        if (opt.apoChannel.isEmpty())
            UsageFail(QStringLiteral("--apo-channel: expected a channel's name, got \"\""));
    }
    if (parser.isSet(ids)) {
        // Read here, with the parser's own reason put into the message, so the command gets
        // finished numbers and not text. The lists of copy further down are handed on as text
        // instead.
        const model::IdListParse list = model::ParseIdList(parser.value(ids).toStdString());
        if (!list.ok())
            UsageFail(QStringLiteral("--ids: ") + QString::fromStdString(list.error));
        opt.ids = list.ids;
    }
    if (parser.isSet(site)) {
        opt.site = parser.value(site);
        // An empty path, as a script passes when its variable is unset, is stopped here; handed
        // on, it could not be told from an option that was left out.
        if (opt.site.isEmpty())
            UsageFail(QStringLiteral("--site: expected a site file, got \"\""));
    }
    if (parser.isSet(interval))
        opt.intervalMs = IntervalMs(parser.value(interval));
    // copy's lists are read by the command, which says which one is wrong; a list given
    // empty is not one left out.
    const auto given = [&parser](const QCommandLineOption& o) {
        // Gives a null string for an option that is not there, without the warning or default a
        // plain lookup might bring. It passes on what the parser holds and does not turn null into
        // empty, which is why the three lists below do not use it.
        return parser.isSet(o) ? parser.value(o) : QString();
    };
    opt.from = given(from);
    // QString tells a null string from an empty one, and the parser may give null for an empty
    // value. Replacing it by an empty literal keeps the mark that the option was there, so the
    // command can complain about an empty list. For sections the difference matters most: left
    // out, it means the whole working group.
    if (parser.isSet(to))
        opt.to = parser.value(to).isNull() ? QStringLiteral("") : parser.value(to);
    if (parser.isSet(sections))
        opt.sections =
            parser.value(sections).isNull() ? QStringLiteral("") : parser.value(sections);
    if (parser.isSet(stored))
        opt.stored = parser.value(stored).isNull() ? QStringLiteral("") : parser.value(stored);
    opt.storedFrom = given(storedFrom);
    opt.oneAtATime = parser.isSet(oneAtATime);
    opt.against = given(against);
    opt.fromUnit = parser.isSet(fromUnit);
    opt.file = given(file);
    if (parser.isSet(listen))
        opt.listen = parser.value(listen);
    if (parser.isSet(tokenFile)) {
        opt.tokenFile = parser.value(tokenFile);
        // An empty path must not pass for no token file: according to the help of serve, the file
        // decides whether requests need a token, so a mistake here has to stop the start.
        if (opt.tokenFile.isEmpty())
            UsageFail(QStringLiteral("--token-file: expected a token file, got \"\""));
    }
    // Both may be repeated, so the whole lists are taken; they are empty when the option was not
    // given. Their form is not checked here.
    opt.allowOrigins = parser.values(allowOrigin);
    opt.allowHosts = parser.values(allowHost);
    opt.allowAdmin = parser.isSet(allowAdmin);
    // Without the hook the timing stays as Options has it. With it, a factor of 0.1 would make 35
    // ms of a pause of 350 ms.
    if (parser.isSet(timeScale))
        opt.timing = ScaledPacing(TimeScale(parser.value(timeScale)));
    // There is a first element to remove, since an empty list has returned above. "preset load 3"
    // leaves "load" and "3" as args. How many there are and what they mean is not checked here,
    // that is up to the command.
    positional.removeFirst();
    opt.args = positional;
    return command->run(opt);
}

} // namespace

// Keeps Failure from leaving the program: its text gets the program's name in front and its
// exitCode becomes the status, so code at any depth can end a command by throwing. Other
// exceptions are not caught here and go on to the caller.
int Run(const QStringList& arguments) {
    try {
        return Dispatch(arguments);
    } catch (const Failure& f) {
        // fromStdString reads the bytes as UTF-8, so the text inside a Failure has to be UTF-8 for
        // names with other than ASCII letters to come out right.
        Note(QStringLiteral("tq710ctl: ") + QString::fromStdString(f.what()));
        return f.exitCode();
    }
}

} // namespace ctl
