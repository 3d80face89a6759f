#include "quest/QuestText.h"

#include "platform/CodePage.h"
#include "quest/Quest.h"

namespace {

bool isBlank(char16_t c) {
    return c == 0 || c == u'\t' || c == u'\n' || c == u'\r' || c == u' ';
}

// The first character at or after which value stops reading back: the fault it makes.
TextFault faultIn(WView value, size_t& at) {
    for (size_t i = 0; i < value.size(); ++i) {
        const char16_t c = value[i];
        at = i;
        if (c == u'{' || c == u'}') return TextFault::Brace;
        if (c == u'/' && i + 1 < value.size() && value[i + 1] == u'/') return TextFault::Comment;
        if (c == u'\r' || c == u'\n' || c == 0) return TextFault::LineEnd;
    }
    at = value.size();
    return TextFault::None;
}

}  // namespace

TextFault DescriptionTextFault(WView value) {
    size_t at = 0;
    return faultIn(DescriptionValue(value), at);
}

WStr DescriptionValue(WView value) {
    size_t end = value.size();
    while (end > 0 && isBlank(value[end - 1]))
        --end;
    return WStr(value.substr(0, end));
}

std::string TextFaultText(TextFault fault) {
    switch (fault) {
    case TextFault::None:
        return "";
    case TextFault::Brace:
        return "holds { or }, which the description cannot keep";
    case TextFault::Comment:
        return "holds //, which the description reads as the start of a comment";
    case TextFault::LineEnd:
        return "holds a line break, which the description cannot keep";
    }
    return "";
}

std::optional<QuestTextFault> FindQuestTextFault(WView name, WView itemName, WView itemText,
                                                 const TQuest& quest) {
    const std::pair<QuestField, WView> fields[] = {
        {QuestField::Name, name}, {QuestField::ItemName, itemName}, {QuestField::ItemText, itemText}};
    for (const auto& [field, text] : fields)
        if (const TextFault f = DescriptionTextFault(text); f != TextFault::None)
            return QuestTextFault{field, -1, f};
    for (int32_t i = 0; i < quest.Picture_Count(); ++i) {
        const WStr& links = quest.Pictures[static_cast<size_t>(i)].Links;
        const int32_t pieces = GetCountParQX(links, u"\n");
        for (int32_t k = 0; k < pieces; ++k) {
            const TextFault f = DescriptionTextFault(TrimQX(GetStrParQX(links, k, u"\n")));
            if (f != TextFault::None) return QuestTextFault{QuestField::Links, i, f};
        }
    }
    return std::nullopt;
}

TextFault FindDescriptionFault(TBufQX& text, WStr& faultName) {
    const int32_t start = text.Pointer;
    bool ansi = true;
    if (text.Len - text.Pointer >= 2 && text.WordGet() == 0xFEFF)
        ansi = false;
    else
        text.PointerSet(start);
    TextFault found = TextFault::None;
    while (found == TextFault::None && !text.IsEnd() && (ansi || text.Len - text.Pointer >= 2)) {
        const WStr line = TrimQX(ansi ? os::fromCodePage(text.LineGet()) : text.WLineGet());
        const size_t eq = line.find(u'=');
        if (eq == WStr::npos) continue;
        size_t at = 0;
        const TextFault f = faultIn(line, at);
        if (f == TextFault::None || at < eq) continue;
        found = f;
        faultName = TrimQX(WView(line).substr(0, eq));
    }
    text.PointerSet(start);
    return found;
}
