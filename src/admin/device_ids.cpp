#include "app/main_window.h"

#include <QAction>
#include <QFrame>
#include <QGroupBox>
#include <QPushButton>
#include <QToolButton>

// Device ids on the bus: the search and its result box.

void TForm1::ConnectAdminHandlers() {
    connect(btn_s_close, &QPushButton::clicked, this, &TForm1::btn_s_closeClick);
    connect(btn5, &QToolButton::clicked, this, &TForm1::btn_s_closeClick);
    connect(NoBTL1, &QAction::triggered, this, [this] { NoBTL1Click(NoBTL1); });
    connect(Lowmidbridge1, &QAction::triggered, this,
            [this] { Lowmidbridge1Click(Lowmidbridge1); });
    connect(highmidbridge1, &QAction::triggered, this,
            [this] { highmidbridge1Click(highmidbridge1); });
    connect(LowmidBTLhighlow1, &QAction::triggered, this,
            [this] { LowmidBTLhighlow1Click(LowmidBTLhighlow1); });
}

// The search itself is not offered yet: the start-up search finds nothing to probe.
void TForm1::btn_quicksearchClick() {}

void TForm1::btn_s_closeClick() {
    rzgrpbx_sch_result->hide();
    grp1->setEnabled(true);
    grp2->setEnabled(true);
    rzgrpbx5->setEnabled(true);
}
