// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/InhibitorsCard.h"

#include "views/Divider.h"
#include "views/InhibitorRow.h"
#include "views/SymbolView.h"
#include "views/TextLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

namespace stayvane {
namespace {

constexpr int inhibitorDividerInset = 42;

} // namespace

InhibitorsCard::InhibitorsCard(QWidget* parent) : Card(10, NamedColor::controlBackground, 1.0, parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

QString InhibitorsCard::sleepBlockedText(const Inhibitor& blocker)
{
    QString text = QStringLiteral("Sleep is blocked by ") + InhibitorRow::whoText(blocker.who);
    if (!blocker.why.isEmpty())
        text += QStringLiteral(": ") + blocker.why;
    return text;
}

QString InhibitorsCard::sleepBlockedText() const
{
    // The pointer is null whenever the current content has no sleep blocker.
    return m_sleepBlocked ? m_sleepBlocked->text() : QString();
}

QStringList InhibitorsCard::notes() const
{
    QStringList notes;
    for (const TextLabel* note : m_notes)
        notes << note->text();
    return notes;
}

void InhibitorsCard::addDividerIfNeeded()
{
    if (m_layout->count() > 0)
        m_layout->addWidget(new Divider(inhibitorDividerInset, this));
}

TextLabel* InhibitorsCard::addLine(const QString& icon, NamedColor color, const QString& text)
{
    addDividerIfNeeded();
    auto* line = new QWidget(this);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(12, 7, 12, 7);
    layout->setSpacing(8);
    layout->addWidget(new SymbolView(icon, 13, color, 22, line), 0, Qt::AlignTop);
    // Secondary lines are grey throughout; for other colors only the icon is tinted and the text
    // stays primary.
    auto* label = new TextLabel(text, 12, QFont::Normal,
                                color == NamedColor::secondaryLabel ? color : NamedColor::primaryLabel, line);
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    m_layout->addWidget(line);
    return label;
}

void InhibitorsCard::setContent(const Content& content)
{
    if (m_content == content)
        return;
    m_content = content;

    while (QLayoutItem* item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_rows.clear();
    m_notes.clear();
    m_sleepBlocked = nullptr;

    if (content.sleepBlocker)
        m_sleepBlocked = addLine(QStringLiteral("exclamationmark.triangle.fill"), NamedColor::orange,
                                 sleepBlockedText(*content.sleepBlocker));
    for (const Inhibitor& inhibitor :
         content.inhibitors.first(std::min<qsizetype>(content.inhibitors.size(), rowLimit))) {
        addDividerIfNeeded();
        auto* row = new InhibitorRow(inhibitor, this);
        m_layout->addWidget(row);
        m_rows << row;
    }
    if (const qsizetype more = content.inhibitors.size() - rowLimit; more > 0)
        m_notes << addLine(QStringLiteral("moon.zzz"), NamedColor::secondaryLabel,
                           more == 1 ? QStringLiteral("1 more lock not shown")
                                     : QStringLiteral("%1 more locks not shown").arg(more));
    if (content.isPending) {
        const QString sources = content.pendingSources.isEmpty()
                                    ? QStringLiteral("the inhibitor lists")
                                    : content.pendingSources.join(QStringLiteral(", "));
        m_notes << addLine(QStringLiteral("clock"), NamedColor::secondaryLabel,
                           QStringLiteral("Waiting for ") + sources + QStringLiteral("…"));
    }
    for (const QString& failure : content.failures)
        m_notes << addLine(QStringLiteral("xmark.circle.fill"), NamedColor::red,
                           QStringLiteral("Inhibitor list unavailable: ") + failure);
    if (content.inhibitors.isEmpty() && !content.isPending && content.failures.isEmpty())
        m_notes << addLine(QStringLiteral("checkmark.circle.fill"), NamedColor::secondaryLabel,
                           QStringLiteral("No program is holding off sleep"));
}

} // namespace stayvane
