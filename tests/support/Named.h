// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

namespace stayvane::test {

// The widget (or other object) of type T that `parent` holds under the object name `name`.
// A test that names one the view does not have stops here, saying which.
template <typename T> T& named(const QObject& parent, const QString& name)
{
    T* child = parent.findChild<T*>(name);
    if (!child)
        qFatal("%s has no %s named \"%s\"", qPrintable(parent.objectName()), T::staticMetaObject.className(),
               qPrintable(name));
    return *child;
}

} // namespace stayvane::test
