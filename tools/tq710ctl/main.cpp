// tq710ctl: the TQ710 processors on the command line, for installers and scripts.
#include "cli.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tq710ctl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TQ_VERSION));
    return ctl::Run(QCoreApplication::arguments());
}
