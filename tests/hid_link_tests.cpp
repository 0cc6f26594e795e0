// The HID transport: its reader thread against a scripted connection.
#include "link/hid_link.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

using transport::HidLink;

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr int kPatienceMs = 5000; // how long a test waits for what must come

// What a scripted connection did, kept beyond its life.
struct Script {
    std::mutex mutex;
    std::deque<std::optional<Bytes>> reads; // nothing: the device is gone
    std::vector<Bytes> written;
    std::string writeError; // writes fail with it when set
    std::atomic<int> served{0};
    std::atomic<int> longestWaitMs{0};
    std::atomic<bool> reading{false};
    std::atomic<bool> destroyed{false};
    std::atomic<bool> destroyedWhileReading{false};
};

class ScriptedConnection : public transport::HidConnection {
public:
    explicit ScriptedConnection(std::shared_ptr<Script> s) : s_(std::move(s)) {}
    ~ScriptedConnection() override {
        s_->destroyedWhileReading = s_->reading.load();
        s_->destroyed = true;
    }

    bool write(std::span<const std::uint8_t> report, std::string& error) override {
        std::lock_guard lock(s_->mutex);
        if (!s_->writeError.empty()) {
            error = s_->writeError;
            return false;
        }
        s_->written.emplace_back(report.begin(), report.end());
        return true;
    }

    int read(std::span<std::uint8_t> into, int timeoutMs) override {
        s_->reading = true;
        s_->longestWaitMs = std::max(s_->longestWaitMs.load(), timeoutMs);
        std::optional<std::optional<Bytes>> next;
        {
            std::lock_guard lock(s_->mutex);
            if (!s_->reads.empty()) {
                next = std::move(s_->reads.front());
                s_->reads.pop_front();
            }
        }
        int n = 0;
        if (!next) {
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        } else if (!*next) {
            n = -1;
        } else {
            std::copy((*next)->begin(), (*next)->end(), into.begin());
            n = static_cast<int>((*next)->size());
            ++s_->served;
        }
        s_->reading = false;
        return n;
    }

private:
    std::shared_ptr<Script> s_;
};

std::shared_ptr<Script> MakeScript(std::vector<std::optional<Bytes>> reads) {
    auto s = std::make_shared<Script>();
    for (auto& r : reads)
        s->reads.push_back(std::move(r));
    return s;
}

QByteArray Q(const Bytes& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

} // namespace

TEST(HidLink, ReportsReachTheOwnersThreadInOrder) {
    const std::vector<Bytes> reports{Bytes(64, 0xA5), Bytes(64, 0x01), Bytes{1, 2, 3}};
    auto script = MakeScript({reports[0], reports[1], reports[2]});
    HidLink link(std::make_unique<ScriptedConnection>(script));
    QList<QByteArray> got;
    bool elsewhere = false;
    QObject::connect(&link, &HidLink::reportReceived, [&](const QByteArray& r) {
        elsewhere |= QThread::currentThread() != QCoreApplication::instance()->thread();
        got.append(r);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.size() == 3; }, kPatienceMs));
    EXPECT_FALSE(elsewhere) << "handed over on the reader thread";
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(got[k], Q(reports[static_cast<std::size_t>(k)])) << k;
    EXPECT_GT(script->longestWaitMs, 0);
    EXPECT_LE(script->longestWaitMs, 100);
}

TEST(HidLink, AFailedReadIsReportedOnceAndEndsTheReader) {
    auto script = MakeScript({Bytes(64, 7), std::nullopt, Bytes(64, 8)});
    HidLink link(std::make_unique<ScriptedConnection>(script));
    QSignalSpy reports(&link, &HidLink::reportReceived);
    QSignalSpy errors(&link, &HidLink::readError);
    ASSERT_TRUE(errors.wait(kPatienceMs));
    QCoreApplication::processEvents();
    EXPECT_EQ(errors.size(), 1);
    EXPECT_FALSE(errors[0][0].toString().isEmpty());
    EXPECT_EQ(reports.size(), 1) << "what came before the failure, nothing after";
    EXPECT_TRUE(link.readerEnded());
    EXPECT_TRUE(link.isOpen()) << "closing is the owner's decision";
    std::lock_guard lock(script->mutex);
    EXPECT_EQ(script->reads.size(), 1u) << "no read after the failure";
}

TEST(HidLink, CloseStopsTheReaderBeforeReleasingTheDevice) {
    auto script = MakeScript({Bytes(64, 9)});
    HidLink link(std::make_unique<ScriptedConnection>(script));
    QSignalSpy reports(&link, &HidLink::reportReceived);
    // The report has been read, but not yet delivered: the event loop has not run.
    for (int k = 0; k < kPatienceMs && script->served == 0; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(script->served, 1);
    link.close();
    EXPECT_TRUE(script->destroyed);
    EXPECT_FALSE(script->destroyedWhileReading);
    EXPECT_FALSE(link.isOpen());
    QCoreApplication::processEvents();
    EXPECT_EQ(reports.size(), 0) << "a closed link reports nothing more";
    link.close();
}

TEST(HidLink, WritesGoToTheDeviceOrSayWhyNot) {
    struct Case {
        std::string failure;
        bool written;
    };
    const Bytes report(65, 0x5A);
    for (const Case& c : {Case{"", true}, Case{"Broken pipe", false}}) {
        auto script = MakeScript({});
        script->writeError = c.failure;
        HidLink link(std::make_unique<ScriptedConnection>(script));
        QString error;
        EXPECT_EQ(link.writeReport(report, error), c.written);
        EXPECT_EQ(error.toStdString(), c.failure);
        std::lock_guard lock(script->mutex);
        EXPECT_EQ(script->written.size(), c.written ? 1u : 0u);
        if (c.written) {
            EXPECT_EQ(script->written[0], report);
        }
    }
    HidLink closed(std::make_unique<ScriptedConnection>(MakeScript({})));
    closed.close();
    QString error;
    EXPECT_FALSE(closed.writeReport(report, error));
    EXPECT_FALSE(error.isEmpty());
}
