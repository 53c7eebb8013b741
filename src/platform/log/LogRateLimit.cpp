// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/log/LogRateLimit.h"

#include <algorithm>

namespace stayvane {
namespace {

constexpr qsizetype longestSource = 48;

QString fixedPart(const QString& message)
{
    const qsizetype colon = message.indexOf(QLatin1String(": "));
    return message.left(std::min(colon < 0 ? message.size() : colon, longestSource));
}

} // namespace

QString LogRateLimit::sourceOf(const QString& message)
{
    QString source;
    for (const QChar c : fixedPart(message))
        if (!c.isDigit())
            source += c;
    return source;
}

void LogRateLimit::refill(Source& source, Clock::time_point now)
{
    const double earned = std::chrono::duration<double>(now - source.updated) / interval;
    source.tokens = std::min<double>(burst, source.tokens + earned);
    source.updated = now;
}

LogRateLimit::Verdict LogRateLimit::admit(const QString& message, Clock::time_point now)
{
    Verdict verdict;
    QString key = sourceOf(message);
    if (!m_sources.contains(key) && m_sources.size() >= sourceLimit) {
        forgetQuietSources();
        // Every source remembered is dropping lines: the new ones share one.
        if (m_sources.size() >= sourceLimit)
            key.clear();
    }
    auto found = m_sources.find(key);
    if (found == m_sources.end()) {
        found = m_sources.insert(key, Source());
        found->updated = now;
    }
    Source& source = *found;

    // Sources that may write again say what they dropped.
    for (auto it = m_suppressing.begin(); it != m_suppressing.end();) {
        const auto other = m_sources.find(*it);
        if (other == m_sources.end()) {
            it = m_suppressing.erase(it);
            continue;
        }
        refill(*other, now);
        if (other->tokens < 1) {
            ++it;
            continue;
        }
        verdict.notes << QStringLiteral("Suppressed %1 lines like: %2")
                             .arg(QString::number(other->suppressed), other->example);
        other->suppressed = 0;
        it = m_suppressing.erase(it);
    }

    refill(source, now);
    if (source.tokens < 1) {
        if (source.suppressed++ == 0) {
            source.example = fixedPart(message);
            m_suppressing << key;
        }
        return verdict;
    }
    source.tokens -= 1;
    verdict.write = true;
    return verdict;
}

// Those dropping lines are kept: what they dropped is still to be said.
void LogRateLimit::forgetQuietSources()
{
    m_sources.removeIf([](const QHash<QString, Source>::iterator& it) { return it->suppressed == 0; });
}

} // namespace stayvane
