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
    for (int32_t i = 0; i < q.Picture_Count(); ++i) {
        s.Texts.push_back(const_cast<TStringsQX&>(q.PictureLinks).Str_Get(i));
        s.Texts.push_back(const_cast<TStringsQX&>(q.PictureRefs).Str_Get(i));
        s.Bytes.push_back(bytesOf(*q.Pictures[static_cast<size_t>(i)]));
    }
    return s;
}
