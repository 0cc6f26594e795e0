#include "app/main_window.h"

#include "graph/summed_response.h"

#include <QAction>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

void TForm1::DrawHLpfEQCurve(int channel) {
    // The label lets go of the picture before it is drawn: a picture the label still shared
    // would be copied whole (720 kB) on every redraw before a line of it changed.
    img_eqbackground->clear();
    graph::DrawHLpfEQCurve(GraphPicture, GraphBackground, HandleBitmaps, Responses, Geometry,
                           channel);
    DrawMeasurementCurves(channel);
    if (Sumofoutputs1 && Sumofoutputs1->isChecked()) {
        if (graph::SummedResponse(Geometry, GroupImage, SumCurve))
            graph::DrawSummedCurve(GraphPicture, SumCurve, Geometry);
        SumImage = GroupImage;
    }
    img_eqbackground->setPixmap(QPixmap::fromImage(GraphPicture));

    const std::array<QPushButton*, 4> buttons = {btn_in0_eq, btn_op_eq[0], btn_op_eq[1],
                                                 btn_op_eq[2]};
    for (QPushButton* b : buttons)
        SetButtonColour(b, QColor::fromRgb(kBtnNormal));
    if (channel >= 0 && channel < 4)
        SetButtonColour(buttons[static_cast<std::size_t>(channel)], QColor::fromRgb(kClYellow));
}

// The prediction is the measurement with what the settings changed since it was loaded:
// every edit and drag step redraws it from the channel's arrays as they are now.
void TForm1::DrawMeasurementCurves(int channel) {
    if (!LoadedMeasurement || LoadedMeasurement->channel != channel)
        return;
    MeasurementOverlay& m = *LoadedMeasurement;
    for (std::size_t k = 0; k < m.predicted.size(); ++k)
        m.predicted[k] =
            m.levels[k] + (Responses.totalAt(channel, static_cast<int>(k) + 41) - m.totalAtLoad[k]);
    // The measurement goes over the prediction: right after the load they coincide, and the
    // user is to see the orange curve they loaded, not the green one hiding it.
    graph::DrawOverlayCurve(GraphPicture, m.predicted, Geometry, graph::kPredictedCurve);
    graph::DrawOverlayCurve(GraphPicture, m.levels, Geometry, graph::kMeasuredCurve);
}

void TForm1::HLPF_CalParamtr_DrawCurve_Setflg(int kind, int freqIndex, int type, int channel,
                                              int blockNumber) {
    if (kind == 0)
        graph::ComputeHpfCurve(Responses, Geometry, freqIndex, type, channel);
    else
        graph::ComputeLpfCurve(Responses, Geometry, freqIndex, type, channel);
    DrawHLpfEQCurve(channel);
    QueueEdit(blockNumber);
}

void TForm1::EQ_CalParamtr_DrawCurve_Setflg(int band, int channel, int blockNumber,
                                            model::ConstParamBlock bandBlock) {
    graph::ComputeBandCurve(Responses, Geometry, model::BandOfBlock(bandBlock), channel, band);
    DrawHLpfEQCurve(channel);
    QueueEdit(blockNumber);
}
