// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "views/PopoverTab.h"

#include <QWidget>

namespace stayvane {

// Stands in for a tab whose view is not built yet.
class PlaceholderTabView : public QWidget
{
    Q_OBJECT
public:
    explicit PlaceholderTabView(PopoverTab tab, QWidget* parent = nullptr);
};

} // namespace stayvane
