// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/inhibitors/InhibitorsPlatform.h"
#include "views/Card.h"

#include <optional>

class QVBoxLayout;

namespace stayvane {

class InhibitorRow;
class TextLabel;

// Who holds inhibitor locks: a line when another program blocks sleep, one row per lock up
// to rowLimit and a line counting the rest, and lines for lists still awaited or that could
// not be read (or that there is nothing).
class InhibitorsCard : public Card
{
    Q_OBJECT
public:
    // Any user may take thousands of locks; the panel shows a few.
    static constexpr int rowLimit = 20;

    struct Content
    {
        QList<Inhibitor> inhibitors;
        std::optional<Inhibitor> sleepBlocker; // shown as a line of its own
        bool isPending = false;
        QStringList pendingSources; // may be empty while pending: not known yet
        QStringList failures;       // "KDE: no answer within 25 s"

        bool operator==(const Content&) const = default;
    };

    explicit InhibitorsCard(QWidget* parent = nullptr);

    // Builds the card again when the content differs from what it shows.
    void setContent(const Content& content);

    // "Sleep is blocked by Firefox: playing video"
    static QString sleepBlockedText(const Inhibitor& blocker);

    const QList<InhibitorRow*>& rows() const { return m_rows; }
    // The sleep-blocked line; empty without one.
    QString sleepBlockedText() const;
    // The lines under the rows: how many more there are, waiting, failures, or that nothing
    // is held.
    QStringList notes() const;

private:
    TextLabel* addLine(const QString& icon, NamedColor color, const QString& text);
    void addDividerIfNeeded();

    QVBoxLayout* m_layout;
    std::optional<Content> m_content;
    QList<InhibitorRow*> m_rows;
    TextLabel* m_sleepBlocked = nullptr;
    QList<TextLabel*> m_notes;
};

} // namespace stayvane
