// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/screens/QtScreens.h"

#include "platform/text/PrintableText.h"

#include <QGuiApplication>
#include <QScreen>

namespace stayvane {

void QtScreens::start(ScreensHandler handler)
{
    m_handler = std::move(handler);
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // Queued: a screen going away is still listed while its signal runs.
        connect(application, &QGuiApplication::screenAdded, this, &QtScreens::report, Qt::QueuedConnection);
        connect(application, &QGuiApplication::screenRemoved, this, &QtScreens::report, Qt::QueuedConnection);
    }
    report();
}

void QtScreens::stop()
{
    m_handler = nullptr;
    if (QCoreApplication* application = QCoreApplication::instance())
        disconnect(application, nullptr, this, nullptr);
}

void QtScreens::report()
{
    if (!m_handler)
        return;
    std::vector<ConnectedScreen> screens;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        for (const QScreen* screen : QGuiApplication::screens()) {
            ConnectedScreen connected;
            connected.connector = printableText(screen->name(), longestName);
            connected.monitorName = connected.connector;
            connected.edidName = printableText(screen->model(), longestName);
            screens.push_back(connected);
        }
    }
    m_handler(screens);
}

} // namespace stayvane
