/*
 * Tests TGameImageStore against a common package that GameFolder builds in a temporary game
 * folder. LoadImages keeps the live files directly in DATA\PQI, sorted by code unit, and makes
 * thumbnails of the asked size. GetImage trims blanks and ignores letter case. Before any load,
 * GetImage reads the package itself. One picture that fails to load leaves the store empty. Pick
 * hands out a copy. GamePicturesProblem gives a message that names why the common package yields
 * no pictures.
 */
#include "GameFolder.h"

#include "pack/QX_HsFile.h"
#include "params/QX_BlockPar.h"
#include "platform/CodePage.h"
#include "platform/Path.h"
#include "quest/GameImageStore.h"
#include "quest/LangTable.h"

#include <functional>
#include <gtest/gtest.h>

TEST(GameImageStore, LoadsSortedSkippingFoldersAndDeletedEntries) {
    GameFolder game;
    game.makeCommonPackage({{u"b.jpg", Jpeg(1)},
                            {u"C.jpg", Jpeg(2)},
                            {u"a.jpg", Jpeg(3)},
                            {u"gone.jpg", Jpeg(4)},
                            {u"sub\\x.jpg", Jpeg(5)}});
    {
        TPackFileQX pack;
        pack.Open(os::fromUtf8(game.game("DATA/common.pkg")));
        // The entry is deleted and the package saved before the store opens it, so the store sees
        // a deleted entry. With sub\x.jpg sitting in a subfolder, only 3 of the 5 names are
        // expected to load.
        ASSERT_TRUE(pack.Root->Entry_Delete(u"DATA\\PQI\\gone.jpg"));
        ASSERT_TRUE(pack.Save());
    }
    TGameImageStore store(game);
    store.LoadImages(181, 208);
    ASSERT_EQ(store.Count(), 3);
    // Code-unit order: upper-case letters before lower-case ones.
    EXPECT_EQ(store.ImageNames.Str_Get(0), u"C.jpg");
    EXPECT_EQ(store.ImageNames.Str_Get(1), u"a.jpg");
    EXPECT_EQ(store.ImageNames.Str_Get(2), u"b.jpg");
    EXPECT_EQ(Bytes(*store.ImageBufs[0]), Jpeg(2));
    EXPECT_EQ(store.ImageThumbs[2]->Width, 181);
    EXPECT_EQ(store.ImageThumbs[2]->Height, 208);

    TBufQX buf;
    // Blanks, a tab and a return around the name are ignored, and so is letter case, so " \tB.JPG
    // \r" finds b.jpg.
    store.GetImage(u" \tB.JPG \r", buf);
    EXPECT_EQ(Bytes(buf), Jpeg(1));
    store.GetImage(u"c.jpg", buf);
    EXPECT_EQ(Bytes(buf), Jpeg(2));
    // A name that is not loaded leaves the buffer empty rather than keeping the previous picture.
    store.GetImage(u"d.jpg", buf);
    EXPECT_EQ(buf.Len, 0);
}

TEST(GameImageStore, BeforeLoadingSingleEntriesAreReadFromThePackage) {
    GameFolder game;
    game.makeCommonPackage({{u"Pic.jpg", "bytes"}});
    TGameImageStore store(game);
    TBufQX buf;
    store.GetImage(u"PIC.JPG", buf);
    EXPECT_EQ(Bytes(buf), "bytes");
    // Read straight from the package, letter case still does not matter but a leading blank does.
    store.GetImage(u" Pic.jpg", buf);
    EXPECT_EQ(buf.Len, 0) << "the package does not strip blanks";
    EXPECT_EQ(store.Count(), 0) << "the lists stay empty";
}

TEST(GameImageStore, OneBadPictureOrNoPackageLeavesTheStoreEmpty) {
    GameFolder game;
    TGameImageStore store(game);
    store.LoadImages(181, 208);
    EXPECT_EQ(store.Count(), 0);
    TBufQX buf;
    store.GetImage(u"x.jpg", buf);
    EXPECT_EQ(buf.Len, 0);

    // One undecodable entry next to a good one makes the whole load come out empty. The clean
    // package loaded next gives 1, so each LoadImages call starts over from the package.
    game.makeCommonPackage({{u"a.jpg", Jpeg(1)}, {u"bad.jpg", "not a picture"}});
    store.LoadImages(181, 208);
    EXPECT_EQ(store.Count(), 0);
    game.makeCommonPackage({{u"a.jpg", Jpeg(1)}});
    store.LoadImages(181, 208);
    EXPECT_EQ(store.Count(), 1);
}

TEST(GameImageStore, APickedPictureIsACopyThatOutlivesTheStore) {
    GameFolder game;
    game.makeCommonPackage({{u"b.jpg", Jpeg(1)}, {u"a.jpg", Jpeg(2)}});
    TGamePicture picked;
    {
        TGameImageStore store(game);
        EXPECT_FALSE(store.Pick(0, picked)) << "nothing loaded";
        store.LoadImages(181, 208);
        // With two pictures loaded, both -1 and 2 are out of range, and neither failed call may
        // touch picked.
        for (int32_t outside : {-1, 2})
            EXPECT_FALSE(store.Pick(outside, picked)) << outside;
        EXPECT_EQ(picked.Bytes, nullptr);
        // Index 1 is b.jpg because a.jpg sorts first.
        ASSERT_TRUE(store.Pick(1, picked));
        // Clearing the store and then destroying it must not empty picked. Its bytes still equal
        // Jpeg(1), with the read position at the start.
        store.ClearImages();
    }
    EXPECT_EQ(picked.Name, u"b.jpg");
    ASSERT_NE(picked.Bytes, nullptr);
    EXPECT_EQ(Bytes(*picked.Bytes), Jpeg(1));
    EXPECT_EQ(picked.Bytes->Pointer, 0);
}

TEST(GameImageStore, GamePicturesProblemNamesWhyTheCommonPackageGivesNoPictures) {
    TBlockParQX root(true);
    // GamePicturesProblem takes its messages from LangTable. The table is set here and reset to
    // nullptr at the end so that other tests do not see it.
    LangTable = LoadLangTable(root);
    struct Case {
        const char* what;
        std::function<void(GameFolder&)> make;
        std::string expected;  // with %1 for the package's path
    };
    const Case cases[] = {
        {"no package", [](GameFolder&) {}, "нет файла %1"},
        {"no package, DATA there", [](GameFolder& g) { os::createFolder(g.game("DATA")); }, "нет файла %1"},
        {"not a package",
         [](GameFolder& g) {
             os::createFolder(g.game("DATA"));
             g.write("DATA/common.pkg", "garbage");
         },
         "пакет %1 не читается"},
        {"no picture folder",
         [](GameFolder& g) {
             os::createFolder(g.game("DATA"));
             MakePackage(g.game("DATA/common.pkg"), {{u"DATA\\other.txt", "x"}});
         },
         "в пакете %1 нет папки картинок DATA\\PQI"},
        {"pictures", [](GameFolder& g) { g.makeCommonPackage({{u"a.jpg", Jpeg(1)}}); }, ""},
    };
    for (const Case& c : cases) {
        GameFolder game;
        c.make(game);
        const TGameFolder folder = game;
        std::string expected = c.expected;
        // %1 becomes the folder's own CommonPackage() path, so each expected message carries the
        // real location.
        if (const size_t at = expected.find("%1"); at != std::string::npos)
            expected.replace(at, 2, folder.CommonPackage());
        EXPECT_EQ(GamePicturesProblem(folder), expected) << c.what;
    }
    // A default TGameFolder names no folder, and the result is an empty message.
    EXPECT_EQ(GamePicturesProblem(TGameFolder()), "") << "no game folder, nothing to say";
    LangTable = nullptr;
}
