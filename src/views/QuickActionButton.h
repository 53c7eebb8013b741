// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>

namespace stayvane {

// A borderless button of the quick-actions card: a symbol over a short label, taking
// all the width it is given.
class QuickActionButton : public QAbstractButton
{
    Q_OBJECT
public:
    QuickActionButton(const QString& icon, const QString& label, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace stayvane
