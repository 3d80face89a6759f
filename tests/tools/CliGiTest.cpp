// gi from-png and gi to-png.
#include "CliFixture.h"

#include "Fixtures.h"
#include "image/GraphBuf.h"

#include <filesystem>

namespace fs = std::filesystem;

// The tool's GI must equal the editor's `image2` byte for byte. The PNG made back from it must
// then decode to the same pixels as the editor's own image, with straight alpha kept.
TEST_F(CliTest, GiFromPngAndBack) {
    const std::string png = work.write("item.png", ItemPng());
    CliResult r = cli({"gi", "from-png", png, work.file("item.gi")});
    ASSERT_EQ(r.status, 0) << r.err;
    TBufQX image2, image1;
    ItemImages(image2, image1);
    EXPECT_EQ(TempDir::read(work.file("item.gi")), Bytes(image2)) << "the editor's 32 x 32 game image";

    r = cli({"gi", "to-png", work.file("item.gi"), work.file("back.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    TGraphBufGR back, original;
    back.LoadFromFile32(work.file("back.png"));
    original.LoadFromGI(image2);
    ASSERT_EQ(back.Width, 32);
    ASSERT_EQ(back.Height, 32);
    // Four bytes per pixel over the whole 32 x 32 image, compared as strings so that a difference
    // shows both buffers.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back.Data), 32 * 32 * 4),
              std::string(reinterpret_cast<char*>(original.Data), 32 * 32 * 4));
    // Straight alpha: a half-transparent rim pixel keeps its full colour, not colour times alpha.
    const fixtures::Bgra item = fixtures::item();
    // The ASSERTs require pixel (14, 3) to be partly transparent; if the fixture changed, the
    // colour check below would prove nothing and the test stops instead.
    const uint8_t* rim = back.PixelPtr(14, 3);
    ASSERT_GT(rim[3], 0);
    ASSERT_LT(rim[3], 255);
    // With colour multiplied by alpha, this channel would drop roughly in proportion to alpha, far
    // outside the tolerance of 8.
    EXPECT_NEAR(rim[2], item.at(14, 3)[2], 8);
}

TEST_F(CliTest, GiCommandsRefuseWhatTheEditorRefuses) {
    struct Case {
        std::string what, png, message;
    } cases[] = {
        {"no picture", "garbage", "Изображение должно быть в формате png."},
        {"size", fixtures::png(fixtures::photo(32, 33, 1), 6, 8), "Изображение должно быть размером 32x32."},
        {"opaque", fixtures::png(fixtures::photo(32, 32, 1), 2, 8),
         "Изображение должно быть с alpha каналом."},
    };
    // Every refused PNG must also leave no output file behind.
    for (const Case& c : cases) {
        const std::string png = work.write("in.png", c.png);
        const CliResult r = cli({"gi", "from-png", png, work.file("out.gi")});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err, "tolvarin-cli: " + png + ": " + c.message + "\n") << c.what;
        EXPECT_FALSE(fs::exists(work.file("out.gi"))) << c.what;
    }

    work.write("old.png", "keep me");
    // Text and 200 zero bytes are both refused, and old.png must keep its bytes: the target is
    // written only when the conversion succeeds.
    for (const std::string& gi : {std::string("not a game image"), std::string(200, '\0')}) {
        const CliResult r = cli({"gi", "to-png", work.write("bad.gi", gi), work.file("old.png")});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "tolvarin-cli: not a readable game image: " + work.file("bad.gi") + "\n");
        EXPECT_EQ(TempDir::read(work.file("old.png")), "keep me");
    }
    const CliResult r = cli({"gi", "to-png", work.file("none.gi"), work.file("x.png")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tolvarin-cli: cannot read " + work.file("none.gi") + ": no such file or folder\n");
    // in.png, written again by each refused case, plus old.png and bad.gi: exactly three entries.
    EXPECT_EQ(std::distance(fs::directory_iterator(work.path()), fs::directory_iterator()), 3)
        << "in.png, old.png and bad.gi: no temporary file is left";
}
