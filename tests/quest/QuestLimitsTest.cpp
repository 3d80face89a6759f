// Quests from packages the program's writer never makes: entries that inflate far beyond their
// size, pictures named many times, long lists. A small file must stay small in memory, load in
// time that grows with its size, and be refused with the limit it broke.
#include "GameFolder.h"
#include "HostileQuest.h"

#include "platform/CodePage.h"
#include "quest/Quest.h"

#include <gtest/gtest.h>

namespace {

// One mebibyte, 1,048,576 bytes, the unit for the sizes of the zero-filled pictures below.
constexpr int64_t MiB = int64_t{1} << 20;

// A 1,002-byte picture body: two fixed leading bytes, then 1,000 copies of the fill. Different
// fills give different contents, so the checks can tell pictures apart by their bytes.
std::string jpegLike(char fill) {
    return "\xFF\xD8" + std::string(1000, fill);
}

}  // namespace

// Each case overwrites the same hostile.pkg and is loaded by a fresh record. A refused load must
// leave that record empty: no package path, no pictures and no logic. It must also report the one
// limit that was broken.
TEST(QuestLimits, OversizedQuestsAreRefusedWithTheLimitTheyBreak) {
    GameFolder game;
    struct Case {
        const char* label;
        HostileQuest quest;
        QuestLoadError error;
    };
    std::vector<Case> cases;
    {
        HostileQuest q;
        q.logicZeros = kQuestEntryLimit + 1;  // 512 MiB would be refused alike, without being read
        cases.push_back({"logic bomb", q, QuestLoadError::EntryTooLarge});
    }
    {
        HostileQuest q;
        q.logic = "logic";
        // A single zero-filled entry one byte over the entry limit, named by all 24 images. It is
        // refused as an entry that is too large, a refusal that depends on no count of names.
        q.zeroPictures["0"] = kQuestEntryLimit + 1;
        q.images.assign(24, "0");
        cases.push_back({"one large picture named 24 times", q, QuestLoadError::EntryTooLarge});
    }
    {
        HostileQuest q;
        q.logic = "logic";
        for (int i = 0; i < 5; ++i) {
            // Five pictures of 15 MiB each make 75 MiB. Every entry passes on its own, and only
            // their sum is refused, as a quest that is too large.
            q.zeroPictures[std::to_string(i)] = 15 * MiB;  // each within the entry limit
            q.images.push_back(std::to_string(i));
        }
        cases.push_back({"pictures larger than the quest's limit in all", q, QuestLoadError::QuestTooLarge});
    }
    {
        HostileQuest q;
        q.logic = "logic";
        q.pictures["0"] = jpegLike('a');
        // One small picture named one time more than the picture limit allows, so the count alone
        // breaks the limit and the bytes do not.
        q.images.assign(kQuestPictureLimit + 1, "0");
        cases.push_back({"too many pictures", q, QuestLoadError::TooManyPictures});
    }
    {
        HostileQuest q;
        q.logic = "logic";
        q.pictures["0"] = jpegLike('a');
        q.images = {"0"};
        // One line more than the link-line limit, with every line attached to picture 0.
        q.links.assign(kQuestLinkLineLimit + 1, {"0", "line"});
        cases.push_back({"too many link lines", q, QuestLoadError::TooManyLinks});
    }
    for (const Case& c : cases) {
        WriteHostileQuest(game.quests() + "/hostile.pkg", c.quest);
        TQuest q(game);
        q.LoadFromPack(u"hostile.pkg");
        EXPECT_EQ(q.PackagePath, u"") << c.label;
        EXPECT_EQ(q.LoadError, c.error) << c.label;
        EXPECT_EQ(q.Picture_Count(), 0) << c.label;
        EXPECT_EQ(q.Logic.Len, 0) << c.label;
    }
}

TEST(QuestLimits, APictureNamedManyTimesIsReadOnceAndShared) {
    GameFolder game;
    // The common package provides Sky.jpg, but Lost.jpg exists nowhere, so index 12 must load as
    // an empty buffer.
    game.makeCommonPackage({{u"Sky.jpg", "sky"}});
    HostileQuest h;
    h.logic = "logic";
    h.zeroPictures["0"] = 10 * MiB;  // named 10 times: within the quest's limit only when read once
    h.pictures["1"] = jpegLike('b');
    // Picture "0" stands at indices 0, 2, 4 and 6 to 11, which is why those eight indices are
    // checked against index 0 below. Sky.jpg stands at indices 3 and 5, and there are 13 indices
    // in all.
    h.images = {"0", "1", "0", "Sky.jpg", "0", "Sky.jpg", "0", "0", "0", "0", "0", "0", "Lost.jpg"};
    // Links are keyed by picture index in decimal. Index 2 collects "third" and then "again" in
    // list order. Index 13 lies past the last picture, so its line goes to no picture and the
    // count stays 13.
    h.links = {{"2", "third"}, {"0", "first"}, {"2", "again"}, {"12", "last"}, {"13", "none"}};
    WriteHostileQuest(game.quests() + "/shared.pkg", h);

    TQuest q(game);
    q.LoadFromPack(u"shared.pkg");
    ASSERT_EQ(q.PackagePath, u"shared.pkg") << int(q.LoadError);
    ASSERT_EQ(q.Picture_Count(), 13);
    EXPECT_EQ(q.Pictures[0].Bytes->Len, 10 * MiB);
    for (int i : {2, 4, 6, 7, 8, 9, 10, 11})
        EXPECT_EQ(q.Pictures[i].Bytes.get(), q.Pictures[0].Bytes.get()) << i;
    EXPECT_NE(q.Pictures[1].Bytes.get(), q.Pictures[0].Bytes.get());
    EXPECT_EQ(Bytes(*q.Pictures[1].Bytes), jpegLike('b'));
    EXPECT_EQ(q.Pictures[5].Bytes.get(), q.Pictures[3].Bytes.get());
    EXPECT_EQ(Bytes(*q.Pictures[3].Bytes), "sky");
    EXPECT_EQ(q.Pictures[12].Bytes->Len, 0) << "a game picture the game lacks stays empty";
    EXPECT_EQ(q.Pictures[3].Ref, u"Sky.jpg");
    // Own pictures keep an empty Ref, while game pictures keep the name they were found under.
    EXPECT_EQ(q.Pictures[0].Ref, u"");
    // Each link line is stored ending in CRLF.
    EXPECT_EQ(q.Pictures[0].Links, u"first\r\n");
    EXPECT_EQ(q.Pictures[2].Links, u"third\r\nagain\r\n");
    EXPECT_EQ(q.Pictures[12].Links, u"last\r\n");
    EXPECT_EQ(q.Pictures[1].Links, u"");
    EXPECT_EQ(q.Pictures.size(), 13u);
}

TEST(QuestLimits, ListsAtTheLimitsLoad) {
    GameFolder game;
    HostileQuest h;
    h.logic = "logic";
    h.pictures["0"] = jpegLike('a');
    h.pictures["1"] = jpegLike('b');
    for (int i = 0; i < kQuestPictureLimit; ++i)
        h.images.push_back(i % 2 ? "1" : "0");
    for (int i = 0; i < kQuestLinkLineLimit; ++i)
        h.links.push_back({std::to_string(i % kQuestPictureLimit), "line " + std::to_string(i)});
    WriteHostileQuest(game.quests() + "/full.pkg", h);
    TQuest q(game);
    q.LoadFromPack(u"full.pkg");
    ASSERT_EQ(q.PackagePath, u"full.pkg") << int(q.LoadError);
    ASSERT_EQ(q.Picture_Count(), kQuestPictureLimit);
    EXPECT_EQ(Bytes(*q.Pictures[kQuestPictureLimit - 1].Bytes), jpegLike('b'));
    const int perPicture = kQuestLinkLineLimit / kQuestPictureLimit;
    WStr expected;
    for (int k = 0; k < perPicture; ++k)
        expected += u"line " + os::fromUtf8(std::to_string(7 + k * kQuestPictureLimit)) + u"\r\n";
    EXPECT_EQ(q.Pictures[7].Links, expected);
}
