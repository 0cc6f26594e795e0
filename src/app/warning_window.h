#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The small window that tells the user the connection was lost. Created hidden at start,
// shown without blocking the main window, closed by its button, by Connect and by an
// accepted version reply.
class TForm4 : public QDialog {
    Q_OBJECT
public:
    explicit TForm4(QWidget* mainWindow);

    QLabel* lbl1 = nullptr;
    QPushButton* btn1 = nullptr;

    // Shows the window centred on the main window, without blocking it.
    void showCentred();
    void btn1Click();
};
