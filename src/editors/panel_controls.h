#pragma once

#include "graph/geometry.h"
#include "graph/response.h"
#include "graph/view/graph_view.h"

#include <QImage>

#include <array>

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

// The equaliser panel of the current channel and the response graph under it, with what
// the graph is drawn from.
struct PanelControls {
    QFrame* rzgrpbx5 = nullptr; // panel and graph
    QFrame* rzgrpbx6 = nullptr; // the band columns and the crossovers
    QLabel* lbl_cur_ch = nullptr;
    std::array<QLabel*, 10> bandLabels{}; // lbl10 .. lbl19
    QLabel* lbl20 = nullptr;
    QLabel* lbl21 = nullptr;
    QLabel* lbl29 = nullptr;
    QLabel* lbl30 = nullptr;
    // Indexed by band 0-9; the names end in "_00" .. "_09".
    std::array<QLineEdit*, 10> edt_op3eq_freq{};
    std::array<QLineEdit*, 10> edt_op3eq_gain{};
    std::array<QComboBox*, 10> cbb_op3eq_type{};
    std::array<QLineEdit*, 10> edt_op3eq_qval{};
    QGroupBox* grp4 = nullptr;
    QLabel* lbl31 = nullptr;
    QLabel* lbl32 = nullptr;
    QLineEdit* edt_op3hpf_freq = nullptr;
    QComboBox* cbb_op3hpf_type = nullptr;
    QLineEdit* edt_op3lpf_freq = nullptr;
    QComboBox* cbb_op3lpf_type = nullptr;
    QFrame* pnl1 = nullptr;
    QLabel* img_eqbackground = nullptr;
    QLineEdit* edt_empty = nullptr; // out of sight
    std::array<QLabel*, 15> img_EQBmp{};

    graph::Geometry Geometry;
    graph::ResponseArrays Responses;
    QImage GraphBackground;
    QImage GraphPicture; // what img_eqbackground shows
    graph::HandleBitmaps HandleBitmaps;
};

// The channel strip: one row for Main and each output, and the pop-up boxes of the outputs'
// gain, delay and limiter.
struct StripControls {
    QGroupBox* grp2 = nullptr;
    std::array<QLabel*, 4> rowLabels{};   // lbl9, lbl26, lbl7, lbl8
    std::array<QLabel*, 4> rowPictures{}; // img3, img2, img6, img7
    std::array<QLabel*, 4> rowBars{};     // img4, img8, img9, img10
    QPushButton* btn_in0_eq = nullptr;
    QPushButton* btn_in0_delay = nullptr;
    QPushButton* btn_in0_pol = nullptr;
    QLabel* lbl27 = nullptr;
    QSlider* rztrckbr_ingain = nullptr;
    QLabel* lbl28 = nullptr;
    // Indexed by the output digit: 0 High, 1 Mid, 2 Low.
    std::array<QPushButton*, 3> btn_op_mute{};
    std::array<QPushButton*, 3> btn_op_gain{};
    std::array<QPushButton*, 3> btn_op_eq{};
    std::array<QPushButton*, 3> btn_op_lim{};
    std::array<QPushButton*, 3> btn_op_delay{};
    std::array<QPushButton*, 3> btn_op_pol{};
    QPushButton* btn_op2_bassp = nullptr;

    QGroupBox* grpbx_gain = nullptr;
    QLabel* lbl126 = nullptr;
    QLabel* albl1 = nullptr;
    QSlider* rztrckbr_gain = nullptr;
    QPushButton* btn_grpbx_gain_close = nullptr;
    QGroupBox* grpbx_delay = nullptr;
    QLabel* lbl33 = nullptr;
    QLabel* albl2 = nullptr;
    QSlider* rztrckbr_delay = nullptr;
    QPushButton* btn2 = nullptr;
    QGroupBox* grpbx_limit = nullptr;
    QLabel* lbl34 = nullptr;
    QLabel* lbl35 = nullptr;
    QLabel* lbl36 = nullptr;
    QPushButton* btn3 = nullptr;
    QComboBox* cbb_lim_thr = nullptr;
    QComboBox* cbb_lim_att = nullptr;
    QComboBox* cbb_lim_rel = nullptr;
};
