/*
 * Builds a small fixed-size dialog with one message and an OK button, and places it over its
 * parent when shown. Label and button are children of the dialog, so Qt deletes them with it.
 */
#include "app/warning_window.h"

#include <QLabel>
#include <QPushButton>

TForm4::TForm4(QWidget* mainWindow) : QDialog(mainWindow) {
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("Warnning"));
    // No border icons and a single fixed border: a title bar only, not resizable.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(305, 106);
    setModal(false);

    lbl1 = new QLabel(QStringLiteral("Connection has been disconnedted!!"), this);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    QFont f(QStringLiteral("Cambria"));
    f.setPixelSize(16);
    lbl1->setFont(f);
    lbl1->move(24, 16);
    lbl1->adjustSize();

    btn1 = new QPushButton(QStringLiteral("OK"), this);
    btn1->setObjectName(QStringLiteral("btn1"));
    btn1->setGeometry(115, 64, 75, 25);
    btn1->setFocusPolicy(Qt::StrongFocus);
    connect(btn1, &QPushButton::clicked, this, &TForm4::btn1Click);
}

void TForm4::showCentred() {
    if (QWidget* owner = parentWidget()) {
        const QRect g = owner->frameGeometry();
        // With the fixed size of 305 by 106 the offset is 152 and 53 in integer division.
        move(g.center() - QPoint(width() / 2, height() / 2));
    }
    show();
}

void TForm4::btn1Click() {
    // Hides the dialog without deleting it, since the constructor sets no delete-on-close
    // attribute.
    close();
}
