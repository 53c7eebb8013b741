// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/screens/ScreensPlatform.h"

#include <QObject>

namespace stayvane {

// The screens Qt's platform plugin reports, for Wayland sessions where no other program can
// read the compositor's outputs: each output's name is its connector, its model the monitor's
// name.
class QtScreens : public QObject, public ScreensPlatform
{
    Q_OBJECT
public:
    void start(ScreensHandler handler) override;
    void stop() override;

private:
    void report();

    ScreensHandler m_handler;
};

} // namespace stayvane
