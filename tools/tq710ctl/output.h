#pragma once

#include <QJsonDocument>
#include <QJsonValue>
#include <QString>

#include <stdexcept>

namespace ctl {

// Exit codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;       // the device, the port or a file failed
inline constexpr int kExitUsage = 2;         // the command line is wrong
inline constexpr int kExitDeclined = 3;      // the user answered no to a question
inline constexpr int kExitInterrupted = 130; // Ctrl+C or SIGTERM, as a shell reports Ctrl+C

// A command ends early with one line on standard error and its exit code.
class Failure : public std::runtime_error {
public:
    Failure(int exitCode, const QString& message)
        : std::runtime_error(message.toStdString()), exitCode_(exitCode) {}
    int exitCode() const { return exitCode_; }

private:
    int exitCode_;
};

[[noreturn]] inline void Fail(const QString& message) {
    throw Failure(kExitFailure, message);
}
[[noreturn]] inline void UsageFail(const QString& message) {
    throw Failure(kExitUsage, message);
}
[[noreturn]] inline void Declined(const QString& message) {
    throw Failure(kExitDeclined, message);
}
[[noreturn]] inline void InterruptedAfter(const QString& message) {
    throw Failure(kExitInterrupted, QStringLiteral("interrupted ") + message);
}

// Standard output: lines of text, or a JSON document.
void PrintLine(const QString& line);
void PrintJson(const QJsonDocument& doc, bool compact = false);
// Every command's JSON has the one shape
//   {"command": "preset list", "port": "/dev/ttyUSB0", "id": 3, "result": ...}
// with the command as typed, the port and the device id it talked to (null where the command
// has none: `ports` has neither, `search` no id) and what it read in `result`. Compact prints
// it on one line, as `meter --watch` prints one a reading.
void PrintJsonResult(const QString& command, const QJsonValue& port, const QJsonValue& id,
                     const QJsonValue& result, bool compact = false);
// Standard error: a line, or a question that the answer follows on the same line.
void Note(const QString& line);
void Ask(const QString& question);

// Progress of a long transfer on standard error: a bar redrawn in place on a terminal, a
// line now and then otherwise (a log stays readable); nothing when quiet.
class Progress {
public:
    Progress(QString title, int total, bool quiet);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void show(int done);
    // Ends the bar's line; later output starts on a line of its own.
    void finish();

private:
    QString title_;
    int total_;
    bool quiet_;
    bool bar_;
    bool open_ = false;
    int lastTenth_ = -1;
};

} // namespace ctl
