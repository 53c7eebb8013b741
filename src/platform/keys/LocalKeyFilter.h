// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/keys/KeysPlatform.h"

#include <QObject>

class QKeyEvent;

namespace stayvane {

// Sees every key press that reaches one of the application's own windows, before the
// window hands it to the focused control, and always lets it pass.
class LocalKeyFilter : public QObject
{
    Q_OBJECT
public:
    // Installs itself on the application object.
    explicit LocalKeyFilter(KeyEventHandler handler);
    ~LocalKeyFilter() override;

    static KeyEvent keyEventFrom(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyEventHandler m_handler;
};

} // namespace stayvane
