// The rules for a quest's own pictures: what may be added, in which order, and moving one.
#include "GameFolder.h"

#include "image/GraphBuf.h"
#include "platform/CodePage.h"
#include "quest/Illustration.h"

#include <gtest/gtest.h>

TEST(Illustration, SizesAndFormatsTheEditorAccepts) {
    const struct {
        std::string bytes;
        IllustrationResult result;
    } cases[] = {
        {Jpeg(1, 342, 392), IllustrationResult::Ok},
        {Jpeg(2, 343, 394), IllustrationResult::Ok},
        {Jpeg(3, 343, 393), IllustrationResult::Ok},
        {Jpeg(4, 341, 394), IllustrationResult::WrongSize},
        {Jpeg(5, 344, 394), IllustrationResult::WrongSize},
        {Jpeg(6, 343, 391), IllustrationResult::WrongSize},
        {Jpeg(7, 343, 395), IllustrationResult::WrongSize},
        {Jpeg(8, 394, 343), IllustrationResult::WrongSize},
        {Jpeg(9, 10, 10), IllustrationResult::WrongSize},
        {Jpeg(10).substr(0, 600), IllustrationResult::Unreadable},
        {"not a picture", IllustrationResult::Unreadable},
        {"", IllustrationResult::Unreadable},
    };
    TempDir dir;
    for (const auto& c : cases) {
        // The file the editor reads and the bytes the command-line tool packs get the same answer.
        TGraphBufGR picture;
        EXPECT_EQ(ReadIllustration(dir.write("p.jpg", c.bytes), picture), c.result) << c.bytes.size();
        TBufQX bytes;
        Fill(bytes, c.bytes);
        EXPECT_EQ(CheckIllustration(bytes), c.result) << c.bytes.size();
        if (c.result == IllustrationResult::Ok) {
            EXPECT_TRUE(picture.Is24());
        }
    }
    TGraphBufGR none;
    EXPECT_EQ(ReadIllustration(dir.file("missing.jpg"), none), IllustrationResult::Unreadable);
    EXPECT_EQ(std::u16string(IllustrationMessageKey(IllustrationResult::Unreadable)),
              u"FormEdit.ErrorImageJpeg");
    EXPECT_EQ(std::u16string(IllustrationMessageKey(IllustrationResult::WrongSize)),
              u"FormEdit.ErrorImage343");
    EXPECT_EQ(std::u16string(IllustrationMessageKey(IllustrationResult::Ok)), u"");
}

TEST(Illustration, ChosenFilesGoInByteOrderOfTheCodePage) {
    // "ё" is 0xB8 and "я" 0xFF in the code page, though U+0451 follows U+044F; names equal in the
    // code page (characters it cannot hold) keep the order they were chosen in.
    std::vector<WStr> files = {u"/p/b.jpg", u"/p/я.jpg", u"/p/A.jpg",     u"/p/\u65E5.jpg",
                               u"/p/ё.jpg", u"/p/a.jpg", u"/p/\u6708.jpg"};
    SortIllustrationFiles(files);
    EXPECT_EQ(files, (std::vector<WStr>{u"/p/\u65E5.jpg", u"/p/\u6708.jpg", u"/p/A.jpg", u"/p/a.jpg",
                                        u"/p/b.jpg", u"/p/ё.jpg", u"/p/я.jpg"}));
}

TEST(Illustration, MovingAPictureTakesItsBytesLinksAndReference) {
    // Pictures 0..3; picture 2 is a game picture, picture 3 has no link text.
    auto quest = [] {
        auto q = std::make_unique<TQuest>();
        for (int i = 0; i < 4; ++i) {
            auto bytes = std::make_unique<TBufQX>();
            Fill(*bytes, "bytes" + std::to_string(i));
            q->Picture_Add(std::move(bytes), i < 3 ? u"links" + WStr(1, char16_t(u'0' + i)) : WStr(),
                           i == 2 ? u"Game.jpg" : u"");
        }
        return q;
    };
    // What each position holds, as "bytes/links/reference".
    auto order = [](TQuest& q) {
        std::vector<std::string> r;
        for (const TQuestPicture& p : q.Pictures)
            r.push_back(Bytes(*p.Bytes) + "/" + os::toUtf8(p.Links) + "/" + os::toUtf8(p.Ref));
        return r;
    };
    const std::string p0 = "bytes0/links0/", p1 = "bytes1/links1/", p2 = "bytes2/links2/Game.jpg",
                      p3 = "bytes3//";
    const struct {
        int from, to;
        std::vector<std::string> after;
    } cases[] = {
        {0, 1, {p1, p0, p2, p3}}, {2, 1, {p0, p2, p1, p3}}, {0, 3, {p1, p2, p3, p0}},
        {3, 0, {p3, p0, p1, p2}}, {1, 1, {p0, p1, p2, p3}}, {-1, 0, {p0, p1, p2, p3}},
        {3, 4, {p0, p1, p2, p3}}, {4, 0, {p0, p1, p2, p3}},
    };
    for (const auto& c : cases) {
        auto q = quest();
        q->Picture_Move(c.from, c.to);
        EXPECT_EQ(order(*q), c.after) << c.from << " -> " << c.to;
    }

    // Right and back again leaves the quest as it was, saved and loaded.
    GameFolder game;
    game.makeCommonPackage({{u"Game.jpg", "game bytes"}});
    auto q = quest();
    q->Game = game;
    q->PackagePath = u"q.pkg";
    q->Pictures[2].Bytes->Clear();
    q->Picture_Move(2, 0);
    q->Picture_Move(0, 2);
    const std::optional<QuestSaveFailure> failure = q->SaveToPack();
    ASSERT_FALSE(failure) << failure->Cause;
    q->Clear();
    q->LoadFromPack(u"q.pkg");
    ASSERT_EQ(q->Picture_Count(), 4);
    EXPECT_EQ(Bytes(*q->Pictures[2].Bytes), "game bytes");
    EXPECT_EQ(q->Pictures[2].Ref, u"Game.jpg");
    EXPECT_EQ(q->Pictures[1].Links, u"links1\r\n");
    EXPECT_EQ(Bytes(*q->Pictures[3].Bytes), "bytes3");
}
