// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "views/Theme.h"

#include <QAbstractButton>

class QHBoxLayout;

namespace stayvane {

class SymbolView;
class TextLabel;

// A push button of the panel: an optional symbol and a text side by side.
//  - plain: draws only its label;
//  - prominent: filled with the tint colour, label in white;
//  - bordered: outlined in the tint colour, label in the tint colour.
class PanelButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Kind
    {
        plain,
        prominent,
        bordered
    };

    struct Look
    {
        Kind kind = Kind::plain;
        NamedColor tint = NamedColor::accent;
        int fontSize = 13;
        QFont::Weight weight = QFont::Normal;
        int symbolSize = 0; // 0: same as fontSize
        int spacing = Theme::defaultSpacing;
        QMargins padding;
        bool fillsWidth = false;
    };

    PanelButton(const QString& symbol, const QString& text, const Look& look, QWidget* parent = nullptr);

    void setTint(NamedColor tint);
    NamedColor tint() const { return m_look.tint; }
    Kind kind() const { return m_look.kind; }
    // The label's colour: white on a filled button, the tint otherwise.
    NamedColor labelColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColors();
    void updateFade();

    Look m_look;
    SymbolView* m_symbol = nullptr;
    TextLabel* m_label = nullptr;
    QHBoxLayout* m_layout = nullptr;
};

} // namespace stayvane
