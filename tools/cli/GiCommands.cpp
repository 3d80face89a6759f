// gi from-png and gi to-png: item pictures to and from the game image container.
#include "Commands.h"

#include "base/QX_Buf.h"
#include "base/QX_Mem.h"
#include "base/QX_Sys.h"
#include "quest/ItemImage.h"

namespace cli {

int GiFromPng(const Args& args) {
    TBufQX image2, image1;
    const ItemImageResult r = MakeItemImages(Absolute(args.operands[0]), image2, image1);
    // A failed build gets this fixed message; every other result but Ok is raised as the argument,
    // a colon and the language table's text for that result.
    if (r == ItemImageResult::BuildFailed) RaiseQX("Error save file.");
    if (r != ItemImageResult::Ok) RaiseQX(args.operands[0] + ": " + Utf8(Lang(ItemImageMessageKey(r))));
    WriteWholeFile(Absolute(args.operands[1]), image2);
    return 0;
}

int GiToPng(const Args& args) {
    TBufQX gameImage;
    ReadWholeFile(Absolute(args.operands[0]), gameImage);
    // ItemImageToPng writes to the work path BuildBeside hands it, and BuildBeside then renames
    // that file into the target's place; the work folder is removed in every case.
    BuildBeside(Absolute(args.operands[1]), [&](const std::string& temp) {
        if (!ItemImageToPng(gameImage, temp)) RaiseQX("not a readable game image: " + args.operands[0]);
    });
    return 0;
}

}  // namespace cli
