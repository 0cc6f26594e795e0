// The working group's settings, the meters, the identification and the preset slots.
#include "commands.h"

#include "fields.h"
#include "interrupt.h"
#include "output.h"

#include "admin/meter_text.h"
#include "model/copy_plan.h"
#include "model/sensor_scale.h"
#include "presets/name_text.h"
#include "protocol/hex.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <map>
#include <span>

namespace ctl {

namespace {

constexpr int kSlots = model::kShownSlotCount;
// The second half of RefuseBroadcast's sentence: "info only reads from one device; it is never
// broadcast".
const QString kReadsOnly = QStringLiteral("only reads from one device");

QString Degrees(int celsius) {
    return QStringLiteral("%1 °C").arg(celsius);
}

// Keeps the type of the value in JSON: numbers and booleans stay what they are, and the rest is
// taken as a string. A code whose meaning is not known becomes null, while its index is still
// given beside it.
QJsonValue JsonValue(const Shown& s) {
    if (!s.known)
        return QJsonValue::Null;
    if (const auto* d = std::get_if<double>(&s.value))
        return *d;
    if (const auto* b = std::get_if<bool>(&s.value))
        return *b;
    return QString::fromStdString(std::get<std::string>(s.value));
}

// Shows the meaning and the raw code together, so a setting can be compared even when its text is
// rounded or unknown.
QString FieldLine(const Field& f, int code) {
    return QStringLiteral("%1 = %2 (index %3)")
        .arg(QString::fromStdString(f.name()), QString::fromStdString(Show(f, code).text))
        .arg(code);
}

// The threshold as the window's list shows it: index i is 70 - 2i degrees.
QJsonObject ThresholdJson(int index) {
    QJsonObject o{{QStringLiteral("index"), index}};
    // The range is tested before SensorTemperature is called. An index outside the list gives null
    // for celsius and stays visible in index.
    o[QStringLiteral("celsius")] = index >= 0 && index < model::kSensorEntries
                                       ? QJsonValue(model::SensorTemperature(index))
                                       : QJsonValue::Null;
    return o;
}

// The readable counterpart of ThresholdJson, with the same range: an index from 0 up to, but not
// including, kSensorEntries has a temperature.
QString ThresholdText(int index) {
    if (index < 0 || index >= model::kSensorEntries)
        return QStringLiteral("unknown (index %1)").arg(index);
    return QStringLiteral("%1 (index %2)").arg(Degrees(model::SensorTemperature(index))).arg(index);
}

// Holds a reading in two forms: the texts are for lines meant for people, the numbers beside them
// for JSON.
struct Meter {
    admin::MeterTexts texts;
    int reading = 0;
    int attenuation = 0;
    std::array<int, protocol::meter::kValueCount> values{};
};

Meter MeterOf(const protocol::MeterReading& reading) {
    Meter m;
    m.texts = admin::MeterTextsOf(reading);
    m.reading = reading.reading;
    m.attenuation = reading.attenuation;
    // The loop is bounded by the local array, so reading.values must have at least kValueCount
    // entries.
    for (std::size_t i = 0; i < m.values.size(); ++i)
        m.values[i] = reading.values[i];
    return m;
}

// The temperature text comes without its unit, which is added here; the attenuation text is
// printed as it is.
QString TemperatureText(const Meter& m) {
    return QString::fromStdString(m.texts.temperature) + QStringLiteral(" °C");
}

QJsonObject MeterJson(const Meter& m) {
    // The raw reading is first turned into an entry of the sensor list, and celsius is that
    // entry's temperature. No range test follows, so this relies on SensorIndexOf giving an index
    // that SensorTemperature accepts.
    const int entry = model::SensorIndexOf(m.reading);
    QJsonArray values;
    for (int v : m.values)
        values.append(v);
    return {
        {QStringLiteral("temperature"),
         QJsonObject{{QStringLiteral("text"), QString::fromStdString(m.texts.temperature)},
                     {QStringLiteral("celsius"), model::SensorTemperature(entry)},
                     {QStringLiteral("reading"), m.reading}}},
        {QStringLiteral("attenuation_db"), m.attenuation},
        {QStringLiteral("values"), values},
    };
}

// Groups count from 1 and SlotLabels from 0, so group 1 takes label 0; a group of 0 must not be
// passed in. A current of 0 marks no slot.
QJsonObject SlotJson(const model::PresetNames& names, int group, int current) {
    const std::string name = presets::TrimName(presets::NameDisplayText(names.name(group)));
    const std::string_view label = model::SlotLabels[static_cast<std::size_t>(group - 1)];
    // A string_view need not end in a null character, so its size is passed along with its data.
    return {{QStringLiteral("slot"), group},
            {QStringLiteral("label"),
             QString::fromLatin1(label.data(), static_cast<qsizetype>(label.size()))},
            {QStringLiteral("name"), QString::fromLatin1(name)},
            {QStringLiteral("current"), group == current}};
}

} // namespace

void RefuseBroadcast(const Options& opt, const QString& command, const QString& why) {
    if (opt.broadcast)
        UsageFail(QStringLiteral("%1 %2; it is never broadcast").arg(command, why));
}

// Both limits are inclusive. For preset the subcommand counts too: "preset load 3" has two
// arguments and "preset save 3 NAME" three.
void ExpectArgs(const Options& opt, const QString& command, int least, int most) {
    const auto n = opt.args.size();
    if (n < least || n > most)
        UsageFail(QStringLiteral("%1: wrong arguments (see tq710ctl %1 --help)").arg(command));
}

// Brings the unit from before to after and returns the number of blocks changed. before must be
// what the unit holds now, because a block that is equal in both images is not sent. Failures
// leave through Fail or InterruptedAfter, so a caller that gets a number back may report the new
// values.
int WriteChangedBlocks(Session& s, const model::GroupImage& before,
                       const model::GroupImage& after) {
    // Only the blocks that changed go out, lowest first, one per tick of the window's pump;
    // the device acknowledges no write, so what it holds then is read back.
    const session::Result<session::BlocksWritten> w =
        s.run<session::BlocksWritten>([&](session::Done<session::BlocksWritten> d) {
            s.client().writeBlocks(before, after, std::move(d));
        });
    if (!w.ok()) {
        // Cut short: which blocks the unit holds as they were meant to be, which as before.
        const session::Failure& f = w.failure;
        // The list is worked out again to put names to the blocks. That is right as long as
        // writeBlocks sends them in the order ChangedBlocks gives, lowest first.
        const std::vector<int> changed = model::ChangedBlocks(before, after);
        const std::span<const int> all(changed);
        const auto n = static_cast<int>(changed.size());
        // Clamping keeps first() and subspan() within the list. With three changed blocks and one
        // done, the message says "after block 1 of 3", names the first as new and the other two as
        // before.
        const int done = std::clamp(f.done, 0, n);
        QString held;
        if (done == 0) {
            held = QStringLiteral("before the first block: nothing was written");
        } else {
            held = QStringLiteral("after block %1 of %2: the unit holds the new ")
                       .arg(done)
                       .arg(n)
                       .append(QString::fromStdString(
                           model::BlocksText(all.first(static_cast<std::size_t>(done)))));
            if (done < n)
                held.append(QStringLiteral("; "))
                    .append(QString::fromStdString(
                        model::BlocksText(all.subspan(static_cast<std::size_t>(done)))))
                    .append(QStringLiteral(" as before"));
            else
                held.append(QStringLiteral(", not read back"));
        }
        // The three ways out differ in wording and carry the same account of what the unit holds,
        // so a half-done write is described whatever stopped it.
        if (f.outcome == session::Outcome::Cancelled)
            InterruptedAfter(held);
        if (f.outcome == session::Outcome::PortLost)
            Fail(QStringLiteral("%1 went away while writing, ").arg(s.port()).append(held));
        Fail(s.failureText(f).append(QStringLiteral(", ")).append(held));
    }
    // Here the writing itself went through, but the read-back shows a block that is not as sent.
    // The message gives its present bytes so that they can be compared.
    if (w.value->untaken) {
        const int b = *w.value->untaken;
        Fail(QStringLiteral("%1 did not take block %2: it holds %3")
                 .arg(s.who())
                 .arg(b)
                 .arg(QString::fromStdString(protocol::ToSpacedHex(w.value->now.block(b)))));
    }
    return static_cast<int>(w.value->changed.size());
}

int RunInfo(const Options& opt) {
    ExpectArgs(opt, QStringLiteral("info"), 0, 0);
    RefuseBroadcast(opt, QStringLiteral("info"), kReadsOnly);
    Session s(opt);
    const session::UnitStatus status = s.must<session::UnitStatus>(
        [&](session::Done<session::UnitStatus> d) { s.client().readStatus(std::move(d)); });
    // The identification is checked before any value is used, so data from some other kind of
    // device is not printed as if it were meaningful.
    const QString ident = s.requireOurs(status.identification);
    const model::PresetNames& names = status.names;
    const model::SystemData& system = status.system;
    const Meter meter = MeterOf(status.meter);
    // Zero stands for no current preset, and both outputs below test for it before they look up a
    // name or label.
    const int current = system.bytes[model::SystemData::kCurrentGroup];
    const int threshold = system.bytes[model::SystemData::kTemperatureThreshold];

    if (opt.json) {
        QJsonArray list;
        for (int g = 1; g <= kSlots; ++g)
            list.append(SlotJson(names, g, current));
        QJsonObject o{
            {QStringLiteral("id"), s.userId()},
            {QStringLiteral("port"), s.port()},
            {QStringLiteral("identification"), ident},
            {QStringLiteral("current_preset"),
             current == 0 ? QJsonValue::Null : QJsonValue(SlotJson(names, current, current))},
            {QStringLiteral("presets"), list},
            {QStringLiteral("threshold"), ThresholdJson(threshold)}};
        // The meter's members are placed directly beside id and port, not nested. A key added to
        // MeterJson must therefore differ from those above, or it would replace them.
        const QJsonObject m = MeterJson(meter);
        for (auto it = m.begin(); it != m.end(); ++it)
            o[it.key()] = it.value();
        s.printJson(QStringLiteral("info"), o);
        return kExitOk;
    }
    PrintLine(QStringLiteral("device          %1").arg(s.who()));
    PrintLine(QStringLiteral("identification  %1").arg(ident));
    PrintLine(QStringLiteral("current preset  %1")
                  .arg(current == 0
                           ? QStringLiteral("none")
                           : QStringLiteral("%1 %2").arg(current).arg(GroupName(names, current))));
    // The label stands on the first slot's line, and the others get 16 blanks, the width of the
    // labels in this listing, so the slot numbers line up.
    for (int g = 1; g <= kSlots; ++g)
        PrintLine(
            QStringLiteral("%1%2 %3")
                .arg(g == 1 ? QStringLiteral("presets         ") : QString(16, QLatin1Char(' ')))
                .arg(g)
                .arg(GroupName(names, g)));
    PrintLine(QStringLiteral("temperature     %1").arg(TemperatureText(meter)));
    PrintLine(
        QStringLiteral("attenuation     %1").arg(QString::fromStdString(meter.texts.attenuation)));
    PrintLine(QStringLiteral("threshold       %1").arg(ThresholdText(threshold)));
    return kExitOk;
}

int RunGet(const Options& opt) {
    ExpectArgs(opt, QStringLiteral("get"), 0, 1);
    // Without an argument all four channels are shown, in this order; a named channel replaces the
    // list. The name is checked before the session opens, so a typing error costs no traffic.
    std::vector<int> channels = {model::Main, model::High, model::Mid, model::Low};
    if (!opt.args.isEmpty()) {
        const auto c = ChannelOf(opt.args.front().toStdString());
        if (!c)
            UsageFail(QStringLiteral("get: unknown channel \"%1\"; channels are main, high, mid, "
                                     "low")
                          .arg(opt.args.front()));
        channels = {*c};
    }
    RefuseBroadcast(opt, QStringLiteral("get"), kReadsOnly);
    Session s(opt);
    s.identify();
    const model::GroupImage image = s.readWorkingGroup();

    if (opt.json) {
        QJsonObject fields;
        for (int c : channels) {
            for (const Field& f : FieldsOf(c)) {
                const int code = StoredCode(image, f);
                const Shown shown = Show(f, code);
                // Fields are keyed by their full names. QJsonObject keeps its keys sorted, so the
                // JSON does not follow the channel order that the plain listing has.
                fields[QString::fromStdString(f.name())] =
                    QJsonObject{{QStringLiteral("value"), JsonValue(shown)},
                                {QStringLiteral("text"), QString::fromStdString(shown.text)},
                                {QStringLiteral("index"), code}};
            }
        }
        s.printJson(QStringLiteral("get"), QJsonObject{{QStringLiteral("id"), s.userId()},
                                                       {QStringLiteral("fields"), fields}});
        return kExitOk;
    }
    for (int c : channels)
        for (const Field& f : FieldsOf(c))
            PrintLine(FieldLine(f, StoredCode(image, f)));
    return kExitOk;
}

int RunSet(const Options& opt) {
    if (opt.args.isEmpty())
        UsageFail(QStringLiteral("set: no assignment given (see tq710ctl set --help)"));
    // Every assignment is checked before anything goes to the device.
    std::vector<Assignment> assignments;
    for (const QString& a : opt.args) {
        auto parsed = ParseAssignment(a.toStdString());
        // The parser returns either an assignment or an error. The error branch ends the command
        // and adds the list of fields, so the std::get after it finds an assignment.
        if (auto* e = std::get_if<AssignmentError>(&parsed)) {
            UsageFail(QStringLiteral("set: ") + QString::fromStdString(e->message) +
                      QStringLiteral("\n") + QString::fromStdString(FieldListText()).trimmed());
        }
        assignments.push_back(std::get<Assignment>(parsed));
    }
    // A number beyond its field's range is held to it, and the user is told.
    for (const Assignment& a : assignments)
        if (!a.held.empty())
            Note(QStringLiteral("tq710ctl: ") + QString::fromStdString(a.held));

    Session s(opt);
    s.identify();
    const model::GroupImage before = s.readWorkingGroup();
    // Starting from the unit's own group leaves the fields that were not named as they are.
    // Assignments are applied in order, so if a field is named twice the last one counts.
    model::GroupImage after = before;
    for (const Assignment& a : assignments)
        StoreCode(after, a.field, a.code);

    WriteChangedBlocks(s, before, after);
    for (const Assignment& a : assignments) {
        // Read from the finished image and not from the assignment: a field named twice is printed
        // twice with its final value, which is what the unit received.
        const int stored = StoredCode(after, a.field);
        QString line = FieldLine(a.field, stored);
        if (StoredCode(before, a.field) == stored)
            line += QStringLiteral(", unchanged");
        PrintLine(line);
    }
    return kExitOk;
}

int RunMeter(const Options& opt) {
    ExpectArgs(opt, QStringLiteral("meter"), 0, 0);
    RefuseBroadcast(opt, QStringLiteral("meter"), kReadsOnly);
    Session s(opt);
    s.identify();
    // Prints one reading, for the single read as well as for each one of a watch. printJson is
    // told about the watch through its last argument.
    const auto show = [&](const Meter& m) {
        if (opt.json)
            s.printJson(QStringLiteral("meter"), MeterJson(m), opt.watch);
        else
            PrintLine(QStringLiteral("temperature %1  attenuation %2")
                          .arg(TemperatureText(m), QString::fromStdString(m.texts.attenuation)));
    };
    if (!opt.watch) {
        show(MeterOf(s.must<protocol::MeterReading>(
            [&](session::Done<protocol::MeterReading> d) { s.client().readMeter(std::move(d)); })));
        return kExitOk;
    }
    // Until interrupted: the reading in hand is shown, the port closed, and that is success.
    CatchInterrupts();
    s.must<session::Nothing>([&](session::Done<session::Nothing> d) {
        // The callback refers to show, a local, so the watch must be over when must returns.
        s.client().watchMeter([&](const protocol::MeterReading& m) { show(MeterOf(m)); },
                              std::move(d));
    });
    return kExitOk;
}

int RunPreset(const Options& opt) {
    const QString sub = opt.args.isEmpty() ? QString() : opt.args.front();
    // Comes before the subcommands are told apart, so --json without a subcommand or with an
    // unknown one is refused here too.
    if (opt.json && sub != QLatin1String("list"))
        UsageFail(
            QStringLiteral("--json: preset %1 has no JSON form (see tq710ctl --help)").arg(sub));
    const auto slotOf = [&](const QString& text) {
        bool ok = false;
        // ok turns false for text that is not a number and for one too large for an int, so both
        // get the same message as a slot out of range.
        const int n = text.toInt(&ok);
        if (!ok || n < 1 || n > kSlots)
            UsageFail(QStringLiteral("preset %1: expected a preset slot from 1 to %2, got \"%3\"")
                          .arg(sub)
                          .arg(kSlots)
                          .arg(text));
        return n;
    };

    if (sub == QLatin1String("list")) {
        ExpectArgs(opt, QStringLiteral("preset"), 1, 1);
        RefuseBroadcast(opt, QStringLiteral("preset list"), kReadsOnly);
        Session s(opt);
        s.identify();
        const model::PresetNames names = s.readNames();
        const int current = s.readSystemData().bytes[model::SystemData::kCurrentGroup];
        if (opt.json) {
            QJsonArray list;
            for (int g = 1; g <= kSlots; ++g)
                list.append(SlotJson(names, g, current));
            s.printJson(QStringLiteral("preset list"), list);
            return kExitOk;
        }
        for (int g = 1; g <= kSlots; ++g)
            PrintLine(QStringLiteral("%1 %2%3")
                          .arg(g)
                          .arg(GroupName(names, g))
                          .arg(g == current ? QStringLiteral("  (current)") : QString()));
        return kExitOk;
    }

    if (sub == QLatin1String("load")) {
        ExpectArgs(opt, QStringLiteral("preset"), 2, 2);
        const int slot = slotOf(opt.args[1]);
        RefuseBroadcast(opt, QStringLiteral("preset load"),
                        QStringLiteral("recalls through a read that one device must answer"));
        Session s(opt);
        s.identify();
        // A read of the group with the slot's number recalls it; the reply is the group.
        s.must<protocol::GroupReply>([&](session::Done<protocol::GroupReply> d) {
            // The reply is not used, but waiting for it means that the line below is printed after
            // the unit has answered.
            s.client().recallPreset(slot, std::move(d));
        });
        PrintLine(
            QStringLiteral("preset %1 loaded into the working group of %2").arg(slot).arg(s.who()));
        return kExitOk;
    }

    if (sub == QLatin1String("save")) {
        ExpectArgs(opt, QStringLiteral("preset"), 3, 3);
        // No RefuseBroadcast here, unlike list and load: a save may go to all devices, and the
        // closing line has a wording for that.
        const int slot = slotOf(opt.args[1]);
        // As the window's name box takes it: printable characters, at most 19.
        const std::string name = presets::TrimName(opt.args[2].toLatin1().toStdString());
        const bool printable = std::all_of(name.begin(), name.end(), [](char ch) {
            return static_cast<unsigned char>(ch) >= 32 && static_cast<unsigned char>(ch) <= 126;
        });
        // The comparison with the Latin-1 round trip is needed because toLatin1 replaces what it
        // cannot hold. "é" survives the conversion and fails the printable test; "€" typically
        // becomes "?", which is printable, and is caught by the comparison alone.
        if (!printable || name.size() > model::kNameSize - 1 ||
            opt.args[2] != QString::fromLatin1(opt.args[2].toLatin1()))
            UsageFail(QStringLiteral("preset save: the name must be at most %1 printable ASCII "
                                     "characters")
                          .arg(model::kNameSize - 1));
        // The name is put into a PresetNames first, so the bytes sent and those compared with the
        // answer are the same stored form.
        model::PresetNames names;
        names.setName(slot, name);
        Session s(opt);
        s.identify();
        // The name write is the whole of a save: the device stores its working group with it.
        const session::Result<model::PresetNames> saved =
            s.run<model::PresetNames>([&](session::Done<model::PresetNames> d) {
                s.client().savePreset(slot, names.name(slot), std::move(d));
            });
        if (!saved.ok()) {
            // run is used in place of must because the session has to be told, before it reports
            // the failure, whether the write had gone out. That is taken as true unless the
            // failure came in the "writing" step. failed must not return, since saved.value is
            // read next.
            s.wrote(saved.failure.what != QLatin1String("writing"));
            s.failed(saved.failure);
        }
        const model::PresetNames& now = *saved.value;
        // The name that came back is compared byte by byte with the one sent, and a mismatch is
        // reported as a save that did not take place.
        if (!std::equal(now.name(slot).begin(), now.name(slot).end(), names.name(slot).begin()))
            Fail(QStringLiteral("%1 did not store preset %2").arg(s.who()).arg(slot));
        PrintLine(QStringLiteral("working group of %1 saved as preset %2 \"%3\"")
                      .arg(s.broadcast() ? QStringLiteral("every device") : s.who())
                      .arg(slot)
                      .arg(QString::fromLatin1(name)));
        return kExitOk;
    }
    // Reached without a subcommand or with an unknown one. UsageFail does not return, so no exit
    // code follows it.
    UsageFail(
        QStringLiteral("preset: say list, load N or save N NAME (see tq710ctl preset --help)"));
}

} // namespace ctl
