// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/InhibitorRow.h"

#include "views/SymbolView.h"
#include "views/TextLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace stayvane {

// Builds the labels for one lock once, in the constructor; nothing updates a row afterwards. The
// getters read the labels back, so they return the displayed text: an empty holder name comes out
// of who() as "Unnamed program".
InhibitorRow::InhibitorRow(const Inhibitor& inhibitor, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 7, 12, 7);
    layout->setSpacing(8);
    layout->addWidget(new SymbolView(QStringLiteral("moon.zzz"), 13,
                                     inhibitor.isOurs ? NamedColor::blue : NamedColor::secondaryLabel, 22,
                                     this),
                      0, Qt::AlignTop);

    auto* text = new QVBoxLayout;
    text->setSpacing(1);
    auto* title = new QHBoxLayout;
    title->setSpacing(6);
    m_who = new TextLabel(whoText(inhibitor.who), 12, QFont::Medium, NamedColor::primaryLabel, this);
    title->addWidget(m_who);
    title->addStretch();
    // The label exists only for our own locks, and isMarkedOurs() tests that pointer, so it must
    // stay null for others.
    if (inhibitor.isOurs) {
        m_ourMark = new TextLabel(QStringLiteral("This app"), 10, QFont::Medium, NamedColor::blue, this);
        title->addWidget(m_ourMark);
    }
    text->addLayout(title);

    m_why = new TextLabel(inhibitor.why, 11, QFont::Normal, NamedColor::primaryLabel, this);
    m_why->setWordWrap(true);
    // An empty reason hides the label instead of leaving it out: it takes no space, and why() can
    // still read it.
    m_why->setVisible(!inhibitor.why.isEmpty());
    text->addWidget(m_why);

    QStringList details;
    // Empty parts are dropped before joining, so no stray separator appears: "sleep", "" and
    // "logind" give "sleep · logind".
    for (const QString& part : {inhibitor.what, inhibitor.mode, inhibitor.source}) {
        if (!part.isEmpty())
            details << part;
    }
    m_details = new TextLabel(details.join(QStringLiteral(" · ")), 10, QFont::Normal,
                              NamedColor::secondaryLabel, this);
    m_details->setWordWrap(true);
    text->addWidget(m_details);
    layout->addLayout(text, 1);
}

QString InhibitorRow::whoText(const QString& who)
{
    return who.isEmpty() ? QStringLiteral("Unnamed program") : who;
}

QString InhibitorRow::who() const
{
    return m_who->text();
}

QString InhibitorRow::why() const
{
    return m_why->text();
}

QString InhibitorRow::details() const
{
    return m_details->text();
}

} // namespace stayvane
