// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

namespace stayvane {

// A one-pixel separator line across the available width, starting leadingInset in.
class Divider : public QWidget
{
    Q_OBJECT
public:
    explicit Divider(int leadingInset = 0, QWidget* parent = nullptr);

    int leadingInset() const { return m_leadingInset; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_leadingInset;
};

} // namespace stayvane
