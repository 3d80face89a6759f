#include "quest/QuestState.h"

namespace {

std::string bytesOf(const TBufQX& buf) {
    return std::string(reinterpret_cast<const char*>(buf.Data), static_cast<size_t>(buf.Len));
}

}  // namespace

TQuestState QuestState(const TQuest& q) {
    TQuestState s;
    s.Texts = {q.PackagePath,         q.Name, q.ItemName, q.ItemText, q.ItemOwner, q.ItemCost,
               IntToDecQX(q.ItemSize)};
    s.Bytes = {bytesOf(q.Logic), bytesOf(q.ItemImage1), bytesOf(q.ItemImage2)};
    for (const TQuestPicture& p : q.Pictures) {
        s.Texts.push_back(p.Links);
        s.Texts.push_back(p.Ref);
        s.Bytes.push_back(bytesOf(*p.Bytes));
    }
    return s;
}
