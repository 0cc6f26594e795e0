#pragma once

#include "app/main_window.h"
#include "protocol/frame.h"
#include "protocol/hex.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace apptest {

// A window with scripted dialogs; the dialogs stay reachable through `dialogs`.
struct Window {
    ScriptedDialogs* dialogs = nullptr;
    std::unique_ptr<TForm1> form;
    std::vector<std::vector<std::uint8_t>> sent;

    explicit Window(Timing timing = {}) {
        auto d = std::make_unique<ScriptedDialogs>();
        dialogs = d.get();
        form = std::make_unique<TForm1>(std::move(d), timing);
        form->frameSentHook = [this](std::span<const std::uint8_t> f) {
            sent.emplace_back(f.begin(), f.end());
        };
    }
    TForm1* operator->() { return form.get(); }
};

// A reply frame as a device sends it: marker 0x52, checksum, end byte.
inline std::vector<std::uint8_t> Reply(std::uint8_t command,
                                       const std::vector<std::uint8_t>& payload,
                                       std::uint8_t index = 0,
                                       std::uint8_t end = protocol::kEndByte) {
    std::vector<std::uint8_t> f = {0xA5,
                                   0xA5,
                                   0xA5,
                                   0x00,
                                   protocol::kReplyMarker,
                                   index,
                                   command,
                                   0,
                                   static_cast<std::uint8_t>(payload.size() >> 8),
                                   static_cast<std::uint8_t>(payload.size() & 0xFF)};
    f.insert(f.end(), payload.begin(), payload.end());
    std::uint8_t sum = 0;
    for (std::size_t i = 3; i < f.size(); ++i)
        sum ^= f[i];
    f.push_back(sum);
    f.push_back(end);
    return f;
}

// Delivers bytes as a transport would: appended, then one assembly run.
inline void Deliver(TForm1& w, const std::vector<std::uint8_t>& bytes) {
    w.RxBytes.insert(w.RxBytes.end(), bytes.begin(), bytes.end());
    w.dealwithdata();
}

inline std::string Hex(const std::vector<std::uint8_t>& bytes) {
    return protocol::ToSpacedHex(bytes);
}

// Waits in the event loop (never spinning) until the predicate holds or the time is up.
template <class Pred> bool WaitFor(Pred pred, int timeoutMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

inline QRgb Pixel(const QImage& img, int x, int y) {
    return img.pixel(x, y) | 0xFF000000u;
}

} // namespace apptest
