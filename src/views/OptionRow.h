// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QHBoxLayout;

namespace stayvane {

class CompactToggleStyle;
class SymbolView;
class TextLabel;

// A row of an options card: symbol, title over subtitle, and a switch at the end.
class OptionRow : public QWidget
{
    Q_OBJECT
public:
    struct Look
    {
        int symbolSize = 14;
        int titleSize = 12;
        int subtitleSize = 10;
        QMargins padding{12, 7, 12, 7};
        // Long texts break into lines instead of widening the row.
        bool wrapsText = false;
    };

    OptionRow(const QString& symbol, const QString& title, const QString& subtitle, const Look& look,
              QWidget* parent = nullptr);
    OptionRow(const QString& symbol, const QString& title, const QString& subtitle, QWidget* parent = nullptr)
        : OptionRow(symbol, title, subtitle, Look{}, parent)
    {}

    CompactToggleStyle& toggle() const { return *m_toggle; }
    const TextLabel& titleLabel() const { return *m_title; }
    const TextLabel& subtitleLabel() const { return *m_subtitle; }
    void setSubtitle(const QString& subtitle);
    void setTitle(const QString& title);
    // Places a control of the row (takes it as a child) just before the switch.
    void addAccessory(QWidget* accessory);

private:
    QHBoxLayout* m_layout;
    CompactToggleStyle* m_toggle;
    TextLabel* m_title;
    TextLabel* m_subtitle;
};

} // namespace stayvane
