#pragma once

// The end-to-end suites' link to a unit whose every frame is on record: dspsim unpaced, its
// trace in a folder of the test's own, and the real window on its pseudo-terminal, shown and
// active as a user has it.

#include "editor_fixture.h"
#include "sim_process.h"
#include "window_fixture.h"

#include "model/block_map.h"
#include "protocol/frame.h"

#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace apptest {

// A write of one block of the working group.
inline bool IsBlockWrite(const std::vector<std::uint8_t>& f) {
    return f.size() == protocol::kFrameOverhead + protocol::kBlockPayload &&
           f[protocol::kOffKind] == protocol::kKindWrite &&
           f[protocol::kOffCommand] <= protocol::CmdLowBlock;
}

// The block of the working group such a write carries.
inline int BlockOf(const std::vector<std::uint8_t>& write) {
    return model::ChannelBase(write[protocol::kOffCommand]) + write[protocol::kOffSubIndex];
}

class TracedLink : public testing::Test {
protected:
    QTemporaryDir dir;
    QString simTrace() const { return dir.filePath(QStringLiteral("dspsim.trace")); }
    Sim sim{{QStringLiteral("--baud"), QStringLiteral("0"), QStringLiteral("--trace"), simTrace()}};
    std::optional<Window> w;

    // The window on dspsim's port, with its own trace; not yet shown.
    void openWindow(Timing timing) {
        ASSERT_FALSE(sim.path().isEmpty());
        w.emplace(sim.path(), dir.filePath(QStringLiteral("program.trace")), timing);
    }
    // Shown and active, connected: the read chain is over once a meter reply is in.
    void connectShown() {
        ASSERT_TRUE(ShowActive(w->form.get()));
        (*w)->btn_connect->click();
        ASSERT_TRUE(WaitFor([&] { return w->ready(); }, 6000));
        ASSERT_TRUE(WaitForMeterReply(*w->form));
    }
};

} // namespace apptest
