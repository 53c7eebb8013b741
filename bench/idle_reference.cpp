// SPDX-License-Identifier: GPL-3.0-or-later

// The least a Qt desktop program that samples every 3 seconds can cost: an application
// object, a connection to the display server and a timer whose handler does nothing.
// The footprint script measures it beside the program, so the program's idle figure can be
// read against what waking up alone costs on the machine at hand.
#include <QApplication>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(3000);
    QObject::connect(&timer, &QTimer::timeout, [] {});
    timer.start();
    return application.exec();
}
