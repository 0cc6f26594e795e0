#include "app/command_line.h"
#include "app/main_window.h"
#include "app/program_start.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QTimer>

#include <cstdio>

namespace {

// The --screenshot picture is taken once start-up has settled: the start-up search is over
// and its result box has closed itself (polled, at most for a while).
constexpr int kScreenshotPollMs = 100;
constexpr int kScreenshotLatestMs = 15000;

// --help, --version and a refused argument are answered with a core application only: no
// window system is asked for, so they work over SSH and in a package's post-install check.
int Answer(int argc, char** argv, const CommandLine& cmd) {
    QCoreApplication app(argc, argv);
    switch (cmd.outcome) {
    case CommandLine::Outcome::Help:
        std::fputs(qPrintable(CommandLineHelp()), stdout);
        return 0;
    case CommandLine::Outcome::Version:
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    case CommandLine::Outcome::Refused:
    case CommandLine::Outcome::Run:
        break;
    }
    std::fprintf(stderr, "%s\n%s\n", qPrintable(cmd.error), qPrintable(CommandLineUsage()));
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("TQ710-PRM"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TQ_VERSION));
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine cmd = ReadCommandLine(arguments);
    if (cmd.outcome != CommandLine::Outcome::Run)
        return Answer(argc, argv, cmd);

    QApplication app(argc, argv);

    ProgramStart program(cmd);
    TForm1& Form1 = program.window();

    QTimer settle;
    QElapsedTimer since;
    if (!cmd.screenshot.isEmpty()) {
        since.start();
        QObject::connect(&settle, &QTimer::timeout, &Form1, [&] {
            const bool settled = !Form1.tmr_boot->isActive() && !Form1.SearchRunning &&
                                 !Form1.tmr_close_seach->isActive() &&
                                 Form1.rzgrpbx_sch_result->isHidden();
            if (!settled && since.elapsed() < kScreenshotLatestMs)
                return;
            settle.stop();
            const bool ok = Form1.grab().save(cmd.screenshot, "PNG");
            if (!ok)
                std::fprintf(stderr, "cannot write %s\n", qPrintable(cmd.screenshot));
            QCoreApplication::exit(ok ? 0 : 1);
        });
        settle.start(kScreenshotPollMs);
    }
    return app.exec();
}
