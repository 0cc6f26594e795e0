#include "app/main_window.h"
#include "app/warning_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <cstdlib>

int main(int argc, char** argv) {
    QApplication app(argc, argv);

    TForm1 Form1;
    TForm4 Form4(&Form1);
    Form1.Form4 = &Form4;
    Form4.hide();

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        Form1.move(area.center() - QPoint(Form1.width() / 2, Form1.height() / 2));
    }
    Form1.show();

    // For the documentation: TQ_SCREENSHOT=file grabs the window once start-up has settled
    // and ends the program.
    const QString shot = qEnvironmentVariable("TQ_SCREENSHOT");
    if (!shot.isEmpty()) {
        QTimer::singleShot(1500, &Form1, [&Form1, shot] {
            const bool ok = Form1.grab().save(shot, "PNG");
            QCoreApplication::exit(ok ? 0 : 1);
        });
    }
    return app.exec();
}
