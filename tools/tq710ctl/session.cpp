#include "session.h"

#include "output.h"

#include "presets/name_text.h"
#include "protocol/hex.h"

#include <QSerialPortInfo>

#include <algorithm>

namespace ctl {

QString ChoosePort(const Options& opt) {
    if (opt.ports.size() > 1)
        UsageFail(QStringLiteral("give one --port for this command"));
    if (opt.ports.size() == 1)
        return opt.ports.front();
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    if (ports.size() == 1)
        return ports.front().systemLocation();
    if (ports.isEmpty())
        UsageFail(QStringLiteral("no serial port found; give the bus's port with --port PATH"));
    QStringList names;
    for (const QSerialPortInfo& p : ports)
        names << p.systemLocation();
    UsageFail(QStringLiteral("several serial ports (%1); choose one with --port")
                  .arg(names.join(QStringLiteral(", "))));
}

Session::Session(const Options& opt)
    : client_(opt.timing), port_(ChoosePort(opt)), userId_(opt.userId), broadcast_(opt.broadcast) {
    if (!client_.open(port_))
        Fail(client_.openFailure());
}

QString Session::who() const {
    return QStringLiteral("id %1 on %2").arg(userId_).arg(port_);
}

QString Session::failureText(const DeviceClient::Exchange& ex, std::uint8_t id,
                             const QString& what) const {
    const QString whom = QStringLiteral("id %1 on %2").arg(id + 1).arg(port_);
    switch (ex.outcome) {
    case DeviceClient::Outcome::PortLost:
        return QStringLiteral("%1 went away (%2)").arg(port_, what);
    case DeviceClient::Outcome::Stray: {
        const std::size_t head = std::min<std::size_t>(ex.frame.size(), protocol::kHeadSize);
        return QStringLiteral("stray reply instead of the %1 from %2: %3 ...")
            .arg(what, whom,
                 QString::fromStdString(
                     protocol::ToSpacedHex(std::span<const std::uint8_t>(ex.frame).first(head))));
    }
    case DeviceClient::Outcome::Lost:
    case DeviceClient::Outcome::Answered:
        break;
    }
    return QStringLiteral("no reply from %1 (%2)").arg(whom, what);
}

void Session::failed(const DeviceClient::Exchange& ex, std::uint8_t id, const QString& what) {
    Fail(failureText(ex, id, what));
}

std::vector<std::uint8_t> Session::read(std::uint8_t command, std::uint8_t index,
                                        const QString& what, DeviceClient::Attempts attempts) {
    const DeviceClient::Exchange ex = client_.read(readId(), command, index, attempts);
    if (!ex.answered())
        failed(ex, readId(), what);
    const auto p = ex.payload();
    return {p.begin(), p.end()};
}

QString Session::identify() {
    const std::vector<std::uint8_t> p =
        read(protocol::CmdVersion, 0, QStringLiteral("identification"));
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(p.data()),
                                             static_cast<qsizetype>(p.size()));
    if (text != QLatin1String(protocol::kIdentification))
        Fail(QStringLiteral("%1 identifies as \"%2\", not as a TQ710 this program serves; "
                            "nothing was changed")
                 .arg(who(), text.trimmed()));
    return text.trimmed();
}

model::GroupImage Session::readWorkingGroup() {
    const auto p = read(protocol::CmdGroup, 0, QStringLiteral("working group"));
    model::GroupImage g;
    std::copy_n(p.begin(), g.bytes.size(), g.bytes.begin());
    return g;
}

model::SystemData Session::readSystemData() {
    const auto p = read(protocol::CmdSystemData, 0, QStringLiteral("device-wide data"));
    model::SystemData s;
    std::copy_n(p.begin(), s.bytes.size(), s.bytes.begin());
    auto& group = s.bytes[model::SystemData::kCurrentGroup];
    if (group > model::kGroupCount)
        group = 0;
    return s;
}

model::PresetNames Session::readNames() {
    const auto p = read(protocol::CmdPresetNames, 0, QStringLiteral("preset names"));
    model::PresetNames names;
    for (int g = 1; g <= model::kGroupCount; ++g) {
        const auto from = std::span<const std::uint8_t>(p).subspan(
            static_cast<std::size_t>(g - 1) * model::kNameSize, model::kNameSize);
        std::copy(from.begin(), from.end(), names.name(g).begin());
    }
    return names;
}

void Session::wrote(bool ok) {
    if (!ok)
        Fail(QStringLiteral("%1 went away while writing").arg(port_));
}

QString GroupName(const model::PresetNames& names, int group) {
    const std::string name = presets::TrimName(presets::NameDisplayText(names.name(group)));
    const std::string_view label = model::SlotLabels[static_cast<std::size_t>(group - 1)];
    return QString::fromLatin1(label.data(), static_cast<qsizetype>(label.size())) +
           (name.empty() ? QString() : QStringLiteral(" ") + QString::fromLatin1(name));
}

} // namespace ctl
