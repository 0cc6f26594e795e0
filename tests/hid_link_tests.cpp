// The HID transport: its reader thread against a scripted connection, and whole requests
// and replies against the emulator behind the fake backend.
#include "link/hid_link.h"
#include "protocol/assembly.h"
#include "protocol/hid_reports.h"
#include "protocol/request.h"
#include "usbsim/fake_hid_backend.h"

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
// Upper limit only: the waits that use it return as soon as their condition holds.
constexpr int kPatienceMs = 5000; // how long a test waits for what must come

// What a scripted connection did, kept beyond its life.
struct Script {
    // Guards the queue, the written reports and the error text, which the link's reader thread and
    // the test thread can both touch.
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

// Plays a Script in place of a device. The link owns and destroys the connection, so what a test
// wants to check afterwards lives in the shared Script.
class ScriptedConnection : public transport::HidConnection {
public:
    explicit ScriptedConnection(std::shared_ptr<Script> s) : s_(std::move(s)) {}
    // Looks at the reading flag first and marks the destruction second. If the link released the
    // connection while its reader was still inside read, destroyedWhileReading stays true for the
    // test to find.
    ~ScriptedConnection() override {
        s_->destroyedWhileReading = s_->reading.load();
        s_->destroyed = true;
    }

    bool write(std::span<const std::uint8_t> report, transport::HidError& error) override {
        std::lock_guard lock(s_->mutex);
        if (!s_->writeError.empty()) {
            error = {s_->writeError, 32};
            return false;
        }
        s_->written.emplace_back(report.begin(), report.end());
        return true;
    }

    // Returns the number of bytes for a scripted report, 0 when the wait ran out with nothing
    // scripted, and -1 with the error filled in when the device is gone.
    int read(std::span<std::uint8_t> into, int timeoutMs, transport::HidError& error) override {
        s_->reading = true;
        s_->longestWaitMs = std::max(s_->longestWaitMs.load(), timeoutMs);
        // Two levels of optional keep two cases apart: an empty outer value means the script has
        // run out, an empty inner one that the device is gone.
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
            // Waits the full timeout as a silent device would, and outside the lock, so that a
            // write is not held up meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        } else if (!*next) {
            error = {"No such device", 19};
            n = -1;
        } else {
            std::copy((*next)->begin(), (*next)->end(), into.begin());
            n = static_cast<int>((*next)->size());
            // Counted once the report is in the buffer, so a test that sees the count rise knows
            // the reader has taken it.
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
    // Without a context object the lambda runs on whichever thread emits the signal, so the
    // comparison shows where the link emits. With a receiver living in the main thread Qt would
    // queue the call and hide the difference.
    QObject::connect(&link, &HidLink::reportReceived, [&](const QByteArray& r) {
        elsewhere |= QThread::currentThread() != QCoreApplication::instance()->thread();
        got.append(r);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.size() == 3; }, kPatienceMs));
    EXPECT_FALSE(elsewhere) << "handed over on the reader thread";
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(got[k], Q(reports[static_cast<std::size_t>(k)])) << k;
    // Each read may block only briefly, because close has to wait for the reader to come back. The
    // longest wait must lie between 1 and 100 ms; zero would mean polling without pause.
    EXPECT_GT(script->longestWaitMs, 0);
    EXPECT_LE(script->longestWaitMs, 100);
}

TEST(HidLink, AFailedReadIsReportedOnceAndEndsTheReader) {
    auto script = MakeScript({Bytes(64, 7), std::nullopt, Bytes(64, 8)});
    HidLink link(std::make_unique<ScriptedConnection>(script));
    QSignalSpy reports(&link, &HidLink::reportReceived);
    QSignalSpy errors(&link, &HidLink::readError);
    ASSERT_TRUE(errors.wait(kPatienceMs));
    // Lets anything still queued arrive, so a second error or a late report would show in the
    // counts below.
    QCoreApplication::processEvents();
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0][0].toString(), QStringLiteral("No such device"));
    EXPECT_EQ(errors[0][1].toInt(), 19) << "the system's error number comes along";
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
    // All of it must be done when close returns: the reader has left read and the connection is
    // destroyed. In the reverse order the reader would be using a dead connection.
    link.close();
    EXPECT_TRUE(script->destroyed);
    EXPECT_FALSE(script->destroyedWhileReading);
    EXPECT_FALSE(link.isOpen());
    // Gives the report that was read before the close its chance to be delivered; it has to be
    // dropped instead.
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
        transport::HidError error;
        EXPECT_EQ(link.writeReport(report, error), c.written);
        EXPECT_EQ(error.text, c.failure);
        EXPECT_EQ(error.code, c.written ? 0 : 32);
        std::lock_guard lock(script->mutex);
        EXPECT_EQ(script->written.size(), c.written ? 1u : 0u);
        if (c.written) {
            EXPECT_EQ(script->written[0], report);
        }
    }
    // A closed link has no connection left to ask, so it must supply an error text of its own.
    HidLink closed(std::make_unique<ScriptedConnection>(MakeScript({})));
    closed.close();
    transport::HidError error;
    EXPECT_FALSE(closed.writeReport(report, error));
    EXPECT_FALSE(error.text.empty());
}

// ---- Against the emulator -------------------------------------------------------------

namespace {

// Opens the first listed device that IsRecognised accepts. Failures are recorded here and give a
// null pointer, so the caller must check the link before using it.
std::unique_ptr<HidLink> OpenRecognised(usbsim::FakeHidBackend& backend) {
    for (const auto& info : backend.enumerate()) {
        if (!transport::IsRecognised(info))
            continue;
        transport::HidError error;
        auto connection = backend.open(info, error);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be
        // used in a function that returns one.
        EXPECT_TRUE(connection) << error.text;
        return connection ? std::make_unique<HidLink>(std::move(connection)) : nullptr;
    }
    ADD_FAILURE() << "the recognised device is not listed";
    return nullptr;
}

void Write(HidLink& link, std::span<const std::uint8_t> report) {
    transport::HidError error;
    ASSERT_TRUE(link.writeReport(report, error)) << error.text;
}

// Sends one short request and rebuilds its reply from the reports that come back.
struct Reply {
    Bytes frame;
    int reports = 0;
};

// Counts each report that arrives until the assembler calls the reply complete. If nothing
// completes in time, the failure is recorded and the frame comes back empty.
Reply Ask(HidLink& link, const protocol::Request& request) {
    Reply reply;
    protocol::HidReplyAssembler assembler;
    bool done = false;
    auto c = QObject::connect(&link, &HidLink::reportReceived, [&](const QByteArray& r) {
        ++reply.reports;
        const auto* data = reinterpret_cast<const std::uint8_t*>(r.constData());
        if (assembler.feed({data, static_cast<std::size_t>(r.size())}) ==
            protocol::HidReplyAssembler::Result::Complete) {
            reply.frame = assembler.frame();
            done = true;
        }
    });
    Write(link, protocol::ShortFrameReport(protocol::Encode(request)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, kPatienceMs));
    // The handler refers to local variables of this function, so it must be gone before they are;
    // a later report would otherwise write into dead objects.
    QObject::disconnect(c);
    return reply;
}

// Copies the bytes while still inside the callback, so the caller compares a snapshot and holds no
// reference into the bus.
Bytes WorkingGroup(usbsim::FakeHidBackend& backend) {
    return backend.emulator().withBus([](device::DeviceBus& bus) {
        const auto& bytes = bus.devices().at(0).working.bytes;
        return Bytes(bytes.begin(), bytes.end());
    });
}

} // namespace

TEST(HidLinkWithEmulator, RequestsAreAnsweredInWholeReports) {
    usbsim::FakeHidBackend backend;
    auto link = OpenRecognised(backend);
    ASSERT_TRUE(link);
    const std::string ident = "LUMENKORA V2.1.0        ";
    struct Case {
        std::uint8_t command;
        int reports;
        Bytes payload;
    };
    // A reply takes one report for its head and then one for every 64 bytes of payload, checksum
    // and end byte. The 24 bytes of the version make 26, so 1 + 1 reports; the 640 of a group make
    // 642, so 1 + 11.
    const Case cases[] = {
        {protocol::CmdVersion, 2, Bytes(ident.begin(), ident.end())},
        {protocol::CmdGroup, 12, WorkingGroup(backend)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.command});
        const Reply reply = Ask(*link, protocol::Request::Read(0, c.command));
        EXPECT_EQ(reply.reports, c.reports);
        const protocol::Assembly a = protocol::AssembleReply(reply.frame);
        ASSERT_EQ(a.status, protocol::Assembly::Complete);
        EXPECT_TRUE(a.dispatch);
        EXPECT_EQ(a.header.command, c.command);
        const auto payload = protocol::Payload(a.frame);
        EXPECT_EQ(Bytes(payload.begin(), payload.end()), c.payload);
    }
}

TEST(HidLinkWithEmulator, AGroupWriteInThirteenReportsReplacesTheWorkingGroup) {
    usbsim::FakeHidBackend backend;
    auto link = OpenRecognised(backend);
    ASSERT_TRUE(link);
    std::array<std::uint8_t, protocol::kGroupPayload> image{};
    // The pattern runs 3, 10, 17 and wraps at 256, so byte 37 is 262 - 256 = 6. Adjacent reports
    // differ, so swapping two of them would show.
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 7 + 3);
    // If the emulator already held this image, the comparison after the write would prove nothing.
    ASSERT_NE(WorkingGroup(backend), Bytes(image.begin(), image.end()));

    const protocol::Frame write =
        protocol::Encode(protocol::Request::GroupWrite(0, protocol::CmdGroup, 0, image));
    const auto pieces = protocol::FramePieces(write);
    Write(*link, protocol::ShortFrameReport(pieces[0]));
    const auto body = protocol::BulkBodyReports(pieces[1]);
    // Ten reports of 64 bytes, one with the checksum and end byte, and that one again.
    ASSERT_EQ(body.size(), 12u);
    for (const auto& r : body)
        Write(*link, r);
    // There is no wait here: the write must have taken effect by the time the last report has been
    // handed over.
    EXPECT_EQ(WorkingGroup(backend), Bytes(image.begin(), image.end()));

    // The repeated last report started nothing: the next request is answered as usual.
    const Reply reply = Ask(*link, protocol::Request::Read(0, protocol::CmdGroup));
    const auto payload = protocol::Payload(reply.frame);
    EXPECT_EQ(Bytes(payload.begin(), payload.end()), Bytes(image.begin(), image.end()));
}

TEST(HidLinkWithEmulator, UnpluggingEndsTheReaderWithAReadError) {
    usbsim::FakeHidBackend backend;
    auto link = OpenRecognised(backend);
    ASSERT_TRUE(link);
    QSignalSpy errors(link.get(), &HidLink::readError);
    backend.unplug();
    ASSERT_TRUE(errors.wait(kPatienceMs));
    EXPECT_TRUE(link->readerEnded());
    EXPECT_TRUE(backend.enumerate().empty());
    const auto version = protocol::ShortFrameReport(
        protocol::Encode(protocol::Request::Read(0, protocol::CmdVersion)));
    transport::HidError error;
    // The link is still open at this point, so the refusal and its text come from the dead
    // connection and not from close.
    EXPECT_FALSE(link->writeReport(version, error));
    EXPECT_EQ(error.text, "No such device");
    link->close();
}

TEST(HidLinkWithEmulator, TheBackendListsWhatItIsGivenAndCanRefuseToOpen) {
    // It differs from the recognised device in path and serial only, and that is enough to be
    // turned down. The checks below go by index, so the backend must also keep the order it was
    // given.
    auto other = usbsim::RecognisedDeviceInfo();
    other.path = "/dev/hidraw-fake1";
    other.serial = "0000002";
    usbsim::FakeHidBackend backend({other, usbsim::RecognisedDeviceInfo()}, {});
    const auto listed = backend.enumerate();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_FALSE(transport::IsRecognised(listed[0]));
    EXPECT_TRUE(transport::IsRecognised(listed[1]));

    backend.setOpenFailure("Permission denied", 13);
    transport::HidError error;
    EXPECT_EQ(backend.open(listed[1], error), nullptr);
    EXPECT_EQ(error.text, "Permission denied");
    EXPECT_EQ(error.code, 13);
}

TEST(HidLinkWithEmulator, APluggedDeviceIsListedAgainAndItsOldConnectionStaysDead) {
    usbsim::FakeHidBackend backend;
    auto before = OpenRecognised(backend);
    ASSERT_TRUE(before);
    backend.unplug();
    EXPECT_TRUE(backend.enumerate().empty());
    backend.plug();
    ASSERT_EQ(backend.enumerate().size(), 1u);
    const protocol::Request version = protocol::Request::Read(0, protocol::CmdVersion);
    transport::HidError error;
    // Tried only after plugging in again, because the old connection must not come back to life
    // with the device.
    EXPECT_FALSE(before->writeReport(protocol::ShortFrameReport(protocol::Encode(version)), error))
        << "unplugging ended that connection";
    auto after = OpenRecognised(backend);
    ASSERT_TRUE(after);
    const Reply reply = Ask(*after, version);
    EXPECT_EQ(reply.reports, 2) << "a new plugging answers again";
    before->close();
    after->close();
}
