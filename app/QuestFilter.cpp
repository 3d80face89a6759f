/*
 * Lists, in order, the positions of quests whose name or package file name contains the trimmed
 * filter text, ignoring case. An empty text keeps every index.
 */
#include "app/QuestFilter.h"

#include "app/QtText.h"

std::vector<int> FilterQuests(const TQuestList& quests, const QString& text) {
    const QString wanted = text.trimmed();
    std::vector<int> kept;
    kept.reserve(quests.size());
    for (size_t i = 0; i < quests.size(); ++i) {
        const TQuest& q = *quests[i];
        if (wanted.isEmpty() || Q(q.Name).contains(wanted, Qt::CaseInsensitive) ||
            Q(FileNameQX(q.PackagePath)).contains(wanted, Qt::CaseInsensitive))
            kept.push_back(static_cast<int>(i));
    }
    return kept;
}
