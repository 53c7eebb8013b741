// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

namespace stayvane {

// An object whose published values announce a change before the new value is stored,
// so observers that re-read later (one event-loop turn on) see the new value.
class ObservableObject : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void willChange();

protected:
    template <typename T, typename U> void publish(T& field, U&& value)
    {
        Q_EMIT willChange();
        field = std::forward<U>(value);
    }
};

} // namespace stayvane
