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
    // The read is given the limit too, yet the size is checked again below, so that a file that is
    // too large gets its own message and not the one for a failed read.
    std::optional<std::string> bytes = ReadFileBytes(path, limit);
    if (!bytes) {
        dialogs.message(parent, kNotOpened);
        return std::nullopt;
    }
    if (bytes->size() > limit) {
        // Shifting right by 20 bits divides by 1048576, so a limit of 4194304 bytes reads as 4
        // MiB; a limit that is not a whole number of MiB is rounded down.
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
        // A line number of 0 or less marks a problem that belongs to no single line, and its
        // reason is then shown without a prefix.
        lines << (p.line > 0
                      ? QStringLiteral("Line %1: %2").arg(QString::number(p.line), Text(p.why))
                      : Text(p.why));
    }
    // With 25 problems, 20 are listed and the last line says that 5 more follow; with exactly 20
    // nothing is added.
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
    p.largestError = Text(tuning::LargestErrorText(fit));
    p.leftOut = Text(tuning::LeftOutText(fit));
    if (fit.preampDb)
        p.preamp = QStringLiteral("Preamp %1 dB in the file: not applied.")
                       .arg(Text(model::GeneralText(*fit.preampDb)));
    return p;
}

// Lists every reason the fit gives, one a line, under a heading with the channel the fit was made
// for. Callers use it only once fits() has returned false.
QString Refusal(const tuning::ChannelFit& fit) {
    QStringList lines{
        QStringLiteral("The file's filters do not fit %1:").arg(ChannelText(fit.channel))};
    for (const std::string& why : fit.refusals)
        lines << Text(why);
    return lines.join(QLatin1Char('\n'));
}

// NaN stands for a column without a measurement, so one column with a number is enough, and a
// curve of nothing but NaN counts as not measured.
bool Measured(const graph::Curve& levels) {
    return std::any_of(levels.begin(), levels.end(), [](double v) { return !std::isnan(v); });
}

// Whether the reader found no text in the file at all.
bool NotText(const std::vector<tuning::LineProblem>& problems) {
    return !problems.empty() && problems.front().line == 0 &&
           problems.front().why == tuning::kNotTextFile;
}

// "Not applied:" and the lines of the file that are not, one a line; empty without any.
QString NotApplied(const tuning::FilterFile& file) {
    if (file.notApplied.empty())
        return {};
    return QStringLiteral("Not applied:\n") + ProblemLines(file.notApplied);
}

// Why a file read cannot be imported, as the box says it; nothing when it can. A file is
// taken whole or not at all, as tq710ctl takes it: a file with a line that cannot be used
// would set the bands left out flat.
std::optional<QString> FileRefusal(const QString& name, const tuning::FilterFile& file) {
    if (NotText(file.problems))
        return QStringLiteral("%1 is not a text file.").arg(name);
    if (file.filters.empty()) {
        QString said = QStringLiteral("%1 holds no filter to import.").arg(name);
        if (!file.problems.empty())
            said += QLatin1Char('\n') + ProblemLines(file.problems);
        return said;
    }
    if (!file.problems.empty()) {
        const std::size_t n = file.problems.size();
        return QStringLiteral("%1: %2 cannot be used; nothing was imported.\n%3")
            .arg(name, n == 1 ? QStringLiteral("1 line") : QStringLiteral("%1 lines").arg(n),
                 ProblemLines(file.problems));
    }
    return std::nullopt;
}

} // namespace

// Builds the menu, its actions and the three file dialog setups. The import and export actions are
// created without text, because theirs names the channel and is filled in by UpdateTuningMenu.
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
    // The channel can change between two openings of the menu, so the texts are renewed just
    // before it shows. The shortcuts work without opening it, which is why the handlers read
    // CurrentChannel themselves.
    connect(Tuning1, &QMenu::aboutToShow, this, &TForm1::UpdateTuningMenu);

    const QString filters = QStringLiteral("Filter settings|*.txt|All files|*");
    // The setups are filled by position, so a change to the order of the members of
    // FileDialogSetup has to be carried through all three.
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
    // Has to come after the actions are created: UpdateTuningMenu checks only the menu pointer and
    // then uses the actions unchecked.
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
// may choose the rate the file was designed at and, of an Equalizer APO file with sections
// for several channels, the channel to take, and takes it as one step of the history.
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
    const QString name = QFileInfo(*path).fileName();
    // The file as read for each of its sections, and each rate the user looks at fitted once.
    const tuning::FilterFile first = tuning::ReadFilterText(*text);
    std::vector<std::string> sections = first.apoChannels;
    if (sections.size() < 2)
        sections.clear();
    std::map<int, tuning::FilterFile> files;
    const auto fileOf = [&](int section) -> const tuning::FilterFile& {
        auto it = files.find(section);
        if (it == files.end())
            it =
                files
                    .emplace(section, section == 0
                                          ? first
                                          : tuning::ReadFilterText(
                                                *text, sections[static_cast<std::size_t>(section)]))
                    .first;
        return it->second;
    };
    std::map<std::pair<int, double>, tuning::ChannelFit> fits;
    const auto fitAt = [&](double rate, int section) -> const tuning::ChannelFit& {
        const std::pair<int, double> key{section, rate};
        auto it = fits.find(key);
        if (it == fits.end())
            it = fits.emplace(key, tuning::FitChannel(fileOf(section), channel, rate)).first;
        return it->second;
    };
    // The rate the file names (an export names the unit's own), else the one the last import
    // was accepted at; the highest when that one refuses filters above half of it. The
    // highest rate takes every filter a lower one does: what it refuses, all do.
    constexpr double kHighestRate = 96000;
    double firstRate = tuning::NamedDesignRate(*text).value_or(
        RememberedDesignRate().value_or(tuning::kDefaultDesignRate));
    // A file of one section is refused before the dialog; of several, the dialog says which
    // cannot be imported, and the one chosen is checked when it is taken.
    if (sections.empty()) {
        if (const std::optional<QString> refused = FileRefusal(name, first)) {
            dialogs().message(this, *refused);
            return;
        }
        if (!fitAt(firstRate, 0).fits())
            firstRate = kHighestRate;
        if (!fitAt(firstRate, 0).fits()) {
            dialogs().message(this, Refusal(fitAt(firstRate, 0)));
            return;
        }
    }
    FitDialogSetup setup;
    setup.title = QStringLiteral("Import filters into %1").arg(ChannelText(channel));
    if (!Session->link().LinkOpen)
        setup.note = kNoUnit;
    setup.rates = {44100, 48000, 96000};
    setup.rate = firstRate;
    for (const std::string& c : sections)
        setup.sections << Text(c);
    setup.fitAt = [&](double rate, int section) {
        FitPreview p = Preview(fitAt(rate, section));
        p.notApplied = NotApplied(fileOf(section));
        if (const std::optional<QString> refused = FileRefusal(name, fileOf(section)))
            p.notApplied =
                p.notApplied.isEmpty() ? *refused : *refused + QLatin1Char('\n') + p.notApplied;
        return p;
    };
    const std::optional<FitChoice> choice = dialogs().confirmFit(this, setup);
    if (!choice || !tuning::IsDesignRate(choice->rate) || choice->section < 0 ||
        choice->section >= std::max<int>(1, static_cast<int>(sections.size())))
        return;
    // Another channel's section is a file of its own.
    if (const std::optional<QString> refused = FileRefusal(name, fileOf(choice->section))) {
        dialogs().message(this, *refused);
        return;
    }
    RememberDesignRate(choice->rate);
    const tuning::ChannelFit& fit = fitAt(choice->rate, choice->section);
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
    // A copy, so that the file name suggested for this channel does not stay behind in
    // dlgSave_filters.
    FileDialogSetup setup = dlgSave_filters;
    setup.defaultFileName = QStringLiteral("%1 filters.txt").arg(ChannelText(channel));
    const std::optional<QString> path = ChooseFile(setup);
    // The text is made after the dialog closes, from GroupImage as it is then. No path means
    // nothing is written and nothing is said.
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
    if (NotText(m.problems)) {
        dialogs().message(this, QStringLiteral("%1 is not a text file.").arg(name));
        return;
    }
    MeasurementOverlay overlay;
    overlay.channel = channel;
    overlay.levels = tuning::MeasurementColumns(m, Geometry);
    if (!Measured(overlay.levels)) {
        // Without two points, the lines say why; with them, they did not reach far enough.
        QString said =
            m.points.size() < 2
                ? QStringLiteral("%1 was not loaded.").arg(name)
                : QStringLiteral("%1 was not loaded: a measurement must cover 200 Hz to 2 kHz.")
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
    // Emptied before the redraw, because DrawHLpfEQCurve draws the overlay for as long as a
    // measurement is held.
    LoadedMeasurement.reset();
    UpdateTuningMenu();
    DrawHLpfEQCurve(CurrentChannel);
}
