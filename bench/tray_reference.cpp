// SPDX-License-Identifier: GPL-3.0-or-later

// The least a Qt Widgets program with a tray icon can cost: an application object, a
// connection to the display server and an icon in the tray, drawn from the style's own
// pictures. The footprint script measures its memory beside the program's, so that the
// program's figure can be read against what a tray icon alone takes on the machine at hand.
#include <QApplication>
#include <QStyle>
#include <QSystemTrayIcon>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QSystemTrayIcon icon(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon));
    icon.setToolTip(QStringLiteral("tray_reference"));
    icon.show();
    return application.exec();
}
