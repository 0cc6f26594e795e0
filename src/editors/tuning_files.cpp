// Tuning from measurements: the "Tuning" menu, filter settings files of REW and Equalizer
// APO into and out of the channel shown, and measurements drawn over its curve. Reading,
// fitting and writing the files is the tuning library's; this side picks the files, asks
// and shows.
#include "app/file_bytes.h"
#include "app/file_folders.h"
#include "app/main_window.h"

#include "model/value_text.h"
#include "tuning/filter_file.h"
#include "tuning/filter_writer.h"
#include "tuning/fit.h"
#include "tuning/fit_text.h"
#include "tuning/measurement.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

const QString kNotOpened = QStringLiteral("File could not be opened.");
const QString kNotSaved = QStringLiteral("File could not be saved.");
const QString kNoUnit =
    QStringLiteral("No unit is connected: the import changes the screen only, and the next "
                   "Connect replaces it with the unit's settings.");
// A file of junk can have thousands of bad lines; the box lists the first ones.
constexpr std::size_t kProblemsShown = 20;

QString Text(const std::string& s) {
    return QString::fromStdString(s);
}

QString ChannelText(int channel) {
    return Text(tuning::ChannelName(channel));
}

// The bytes of the file picked, or nothing, said, when it cannot be read or is beyond what
// its reader takes.
std::optional<std::string> ReadPickedFile(Dialogs& dialogs, QWidget* parent, const QString& path,
                                          std::size_t limit) {
    std::optional<std::string> bytes = ReadFileBytes(path, limit);
    if (!bytes) {
        dialogs.message(parent, kNotOpened);
        return std::nullopt;
    }
    if (bytes->size() > limit) {
        dialogs.message(parent, QStringLiteral("%1 is larger than %2 MiB and was not read.")
                                    .arg(QFileInfo(path).fileName(), QString::number(limit >> 20)));
        return std::nullopt;
    }
    return bytes;
}

// "Line 4: why", one a line.
QString ProblemLines(const std::vector<tuning::LineProblem>& problems) {
    QStringList lines;
    for (std::size_t i = 0; i < problems.size() && i < kProblemsShown; ++i) {
        const tuning::LineProblem& p = problems[i];
        lines << (p.line > 0
                      ? QStringLiteral("Line %1: %2").arg(QString::number(p.line), Text(p.why))
                      : Text(p.why));
    }
    if (problems.size() > kProblemsShown)
        lines << QStringLiteral("\u2026 and %1 more.").arg(problems.size() - kProblemsShown);
    return lines.join(QLatin1Char('\n'));
}

QString Refusal(const tuning::ChannelFit& fit);

FitPreview Preview(const tuning::ChannelFit& fit) {
    FitPreview p;
    // At a rate it does not fit, the dialog says why instead of a fit.
    if (!fit.fits()) {
        p.largestError = Refusal(fit);
        return p;
    }
    for (const tuning::FitRow& r : tuning::FitRows(fit))
        p.rows << QStringList{Text(r.band),       Text(r.file),  Text(r.set),
                              Text(r.effectiveQ), Text(r.error), Text(r.flag)};
    p.largestError =
        QStringLiteral("Largest error: %1 dB").arg(QString::number(fit.largestErrorDb, 'f', 2));
    if (fit.preampDb)
        p.preamp = QStringLiteral("Preamp %1 dB in the file: not applied.")
                       .arg(Text(model::GeneralText(*fit.preampDb)));
    return p;
}

QString Refusal(const tuning::ChannelFit& fit) {
    QStringList lines{
        QStringLiteral("The file's filters do not fit %1:").arg(ChannelText(fit.channel))};
    for (const std::string& why : fit.refusals)
        lines << Text(why);
    return lines.join(QLatin1Char('\n'));
}

bool Measured(const graph::Curve& levels) {
    return std::any_of(levels.begin(), levels.end(), [](double v) { return !std::isnan(v); });
}

} // namespace

void TForm1::CreateTuningMenu() {
    Tuning1 = menuBar()->addMenu(QStringLiteral("&Tuning"));
    Tuning1->setObjectName(QStringLiteral("Tuning1"));
    const auto item = [this](const char* name, QKeySequence keys) {
        QAction* a = Tuning1->addAction(QString());
        a->setObjectName(QLatin1String(name));
        a->setShortcut(keys);
        return a;
    };
    ImportFilters1 = item("ImportFilters1", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I));
    ExportFilters1 = item("ExportFilters1", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    Tuning1->addSeparator();
    LoadMeasurement1 = item("LoadMeasurement1", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M));
    LoadMeasurement1->setText(QStringLiteral("Load measurement\u2026"));
    ClearMeasurement1 = item("ClearMeasurement1", {});
    ClearMeasurement1->setText(QStringLiteral("Clear measurement"));
    connect(ImportFilters1, &QAction::triggered, this, &TForm1::ImportFilters1Click);
    connect(ExportFilters1, &QAction::triggered, this, &TForm1::ExportFilters1Click);
    connect(LoadMeasurement1, &QAction::triggered, this, &TForm1::LoadMeasurement1Click);
    connect(ClearMeasurement1, &QAction::triggered, this, &TForm1::ClearMeasurement1Click);
    connect(Tuning1, &QMenu::aboutToShow, this, &TForm1::UpdateTuningMenu);

    const QString filters = QStringLiteral("Filter settings|*.txt|All files|*");
    dlgOpen_filters = {QStringLiteral("dlgOpen_filters"),
                       FileDialogSetup::Open,
                       QString(),
                       QString(),
                       filters,
                       false,
                       false,
                       true,
                       QStringLiteral("filters"),
                       QString()};
    dlgSave_filters = {QStringLiteral("dlgSave_filters"),
                       FileDialogSetup::Save,
                       QStringLiteral("txt"),
                       QString(),
                       filters,
                       true,
                       false,
                       true,
                       QStringLiteral("filters"),
                       QString()};
    dlgOpen_measurement = {QStringLiteral("dlgOpen_measurement"),
                           FileDialogSetup::Open,
                           QString(),
                           QString(),
                           QStringLiteral("Measurements|*.txt *.frd|All files|*"),
                           false,
                           false,
                           true,
                           QStringLiteral("measurements"),
                           QString()};
    UpdateTuningMenu();
}

void TForm1::UpdateTuningMenu() {
    if (!Tuning1)
        return;
    const QString channel = ChannelText(CurrentChannel);
    ImportFilters1->setText(QStringLiteral("Import filters into %1\u2026").arg(channel));
    ExportFilters1->setText(QStringLiteral("Export filters of %1\u2026").arg(channel));
    ClearMeasurement1->setEnabled(LoadedMeasurement.has_value());
}

// The file's filters are fitted to the channel shown; the user sees the fit band by band,
// may choose the rate the file was designed at, and takes it as one step of the history.
void TForm1::ImportFilters1Click() {
    if (GraphDragging || RefreshDepth > 0)
        return;
    const int channel = CurrentChannel;
    const std::optional<QString> path = ChooseFile(dlgOpen_filters);
    if (!path)
        return;
    const std::optional<std::string> text =
        ReadPickedFile(dialogs(), this, *path, tuning::kFilterFileMaxBytes);
    if (!text)
        return;
    const tuning::FilterFile file = tuning::ReadFilterText(*text);
    const QString name = QFileInfo(*path).fileName();
    if (file.filters.empty()) {
        QString said = QStringLiteral("%1 holds no filter to import.").arg(name);
        if (!file.problems.empty())
            said += QLatin1Char('\n') + ProblemLines(file.problems);
        dialogs().message(this, said);
        return;
    }
    if (!file.problems.empty())
        dialogs().message(this, QStringLiteral("Lines of %1 that were left out:\n%2")
                                    .arg(name, ProblemLines(file.problems)));

    // Each rate the user looks at is fitted once.
    std::map<double, tuning::ChannelFit> fits;
    const auto fitAt = [&](double rate) -> const tuning::ChannelFit& {
        auto it = fits.find(rate);
        if (it == fits.end())
            it = fits.emplace(rate, tuning::FitChannel(file, channel, rate)).first;
        return it->second;
    };
    // The rate the file names (an export names the unit's own), else the one the last import
    // was accepted at; the highest when that one refuses filters above half of it. The
    // highest rate takes every filter a lower one does: what it refuses, all do.
    constexpr double kHighestRate = 96000;
    double firstRate = tuning::NamedDesignRate(*text).value_or(
        RememberedDesignRate().value_or(tuning::kDefaultDesignRate));
    if (!fitAt(firstRate).fits())
        firstRate = kHighestRate;
    if (!fitAt(firstRate).fits()) {
        dialogs().message(this, Refusal(fitAt(firstRate)));
        return;
    }
    FitDialogSetup setup;
    setup.title = QStringLiteral("Import filters into %1").arg(ChannelText(channel));
    if (!Session->link().LinkOpen)
        setup.note = kNoUnit;
    setup.rates = {44100, 48000, 96000};
    setup.rate = firstRate;
    setup.fitAt = [&](double rate) { return Preview(fitAt(rate)); };
    const std::optional<double> rate = dialogs().confirmFit(this, setup);
    if (!rate || !tuning::IsDesignRate(*rate))
        return;
    RememberDesignRate(*rate);
    const tuning::ChannelFit& fit = fitAt(*rate);
    if (!fit.fits()) {
        dialogs().message(this, Refusal(fit));
        return;
    }
    // Taken from the image as it is now: a read-back during the dialog is kept.
    model::GroupImage edited = GroupImage;
    tuning::ApplyFit(fit, edited);
    std::string label = tuning::ChannelName(channel);
    label.append(" filter import");
    ApplyImageEdit(edited, label, channel);
}

void TForm1::ExportFilters1Click() {
    const int channel = CurrentChannel;
    FileDialogSetup setup = dlgSave_filters;
    setup.defaultFileName = QStringLiteral("%1 filters.txt").arg(ChannelText(channel));
    const std::optional<QString> path = ChooseFile(setup);
    if (path && !WriteFileBytes(*path, tuning::WriteFilterText(GroupImage, channel)))
        dialogs().message(this, kNotSaved);
}

// The measurement belongs to the channel shown when it is loaded, as that channel was set.
void TForm1::LoadMeasurement1Click() {
    const int channel = CurrentChannel;
    const std::optional<QString> path = ChooseFile(dlgOpen_measurement);
    if (!path)
        return;
    const std::optional<std::string> text =
        ReadPickedFile(dialogs(), this, *path, tuning::kMeasurementMaxBytes);
    if (!text)
        return;
    const tuning::Measurement m = tuning::ReadMeasurement(*text);
    const QString name = QFileInfo(*path).fileName();
    MeasurementOverlay overlay;
    overlay.channel = channel;
    overlay.levels = tuning::MeasurementColumns(m, Geometry);
    if (!Measured(overlay.levels)) {
        QString said =
            QStringLiteral("%1 was not loaded: a measurement must cover 200 Hz to 2 kHz.")
                .arg(name);
        if (!m.problems.empty())
            said += QLatin1Char('\n') + ProblemLines(m.problems);
        dialogs().message(this, said);
        return;
    }
    for (std::size_t k = 0; k < overlay.totalAtLoad.size(); ++k)
        overlay.totalAtLoad[k] = Responses.totalAt(channel, static_cast<int>(k) + 41);
    LoadedMeasurement = overlay;
    UpdateTuningMenu();
    DrawHLpfEQCurve(CurrentChannel);
    if (!m.problems.empty())
        dialogs().message(this, QStringLiteral("Lines of %1 that were left out:\n%2")
                                    .arg(name, ProblemLines(m.problems)));
}

void TForm1::ClearMeasurement1Click() {
    if (!LoadedMeasurement)
        return;
    LoadedMeasurement.reset();
    UpdateTuningMenu();
    DrawHLpfEQCurve(CurrentChannel);
}
