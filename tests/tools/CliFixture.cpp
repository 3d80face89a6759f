/*
 * Builds the material the CLI tests share: the item PNG, the two game images the editor derives
 * from it, a common package holding GameA.jpg, and a quest with every part filled and saved to its
 * package. It also holds a splitter for the tool's line output. `ItemImages` loads the PNG from a
 * temporary file and saves the full-size image. Only then does it rescale the same picture and
 * save the small one.
 */
#include "CliFixture.h"

#include "Fixtures.h"
#include "image/GraphBuf.h"
#include "platform/CodePage.h"

std::string ItemPng() {
    return fixtures::png(fixtures::item(), 6, 8);
}

void ItemImages(TBufQX& image2, TBufQX& image1) {
    TempDir tmp;
    TGraphBufGR picture;
    picture.LoadFromFile32(tmp.write("item.png", ItemPng()));
    picture.SaveToGI(image2);
    // The rescale changes `picture` in place, so `image2` must be saved before this line or it
    // would get the small image.
    picture.Rescale(25, 25, 5);
    picture.SaveToGI(image1);
}

void MakeGamePictures(const GameFolder& game) {
    game.makeCommonPackage({{u"GameA.jpg", Jpeg(7)}});
}

std::unique_ptr<TQuest> SaveFullQuest(const TGameFolder& game, const std::string& packagePath,
                                      const WStr& name) {
    auto q = std::make_unique<TQuest>(game);
    q->PackagePath = os::fromUtf8(packagePath);
    q->Name = name;
    Fill(q->Logic, "QM\x01\x02 logic");
    q->ItemName = u"Кристалл";
    q->ItemOwner = u"Vennari";
    q->ItemSize = 7;
    ItemImages(q->ItemImage2, q->ItemImage1);
    // An empty ref marks an own picture, which is filled with `Jpeg(i)` bytes. A non-empty ref
    // names a game picture and gets no bytes. So pictures 0, 2 and 4 are own, and 1 and 3 refer to
    // GameA.jpg and Lost.jpg.
    const char16_t* refs[] = {u"", u"GameA.jpg", u"", u"Lost.jpg", u""};
    for (int i = 0; i < 5; ++i) {
        auto bytes = std::make_unique<TBufQX>();
        if (!*refs[i]) Fill(*bytes, Jpeg(static_cast<unsigned>(i)));
        q->Picture_Add(std::move(bytes),
                       i == 0   ? u"Начало\r\nдальше\r\n"
                       : i == 3 ? u"к игре\r\n"
                                : u"",
                       refs[i]);
    }
    const std::optional<QuestSaveFailure> failure = q->SaveToPack();
    // The gtest message, including `failure->Cause`, is built only when the expectation fails,
    // that is, only when `failure` holds a value.
    EXPECT_FALSE(failure) << packagePath << ": " << failure->Cause;
    q->Package.reset();  // the package stays free for the tool
    return q;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        // "a\nb\n" gives {"a", "b"}, so a final newline adds no empty line; "a\n\nb" gives {"a",
        // "", "b"}, and "" gives no lines.
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}
