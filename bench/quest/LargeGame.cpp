/*
 * Builds a game folder by saving one quest package with 2 KiB of logic and three JPEG pictures,
 * then copying it count times under PQuest. largeGame keeps one such folder per count, so each
 * size is built once.
 */
#include "LargeGame.h"

#include "image/Fixtures.h"
#include "platform/CodePage.h"
#include "platform/Path.h"
#include "quest/GameDir.h"
#include "quest/Quest.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

namespace fs = std::filesystem;

LargeGame::LargeGame(int count) {
    os::createFolder(dir.file("PQuest"));
    std::ofstream(dir.file("zarvane.exe")) << "";
    {
        TQuest q{TGameFolder(dir.path())};
        q.PackagePath = u"model.pkg";
        q.Name = u"Квест";
        for (int i = 0; i < 2048; ++i)
            q.Logic.ByteAdd(static_cast<uint8_t>(i * 7));
        for (int i = 0; i < 3; ++i) {
            // Seeds 1 to 3 make the three pictures differ; their bytes stay in pictures as well as
            // in the package.
            pictures.push_back(fixtures::jpeg(fixtures::photo(343, 394, i + 1), 85));
            auto b = std::make_unique<TBufQX>();
            b->StrAdd(pictures.back());
            q.Picture_Add(std::move(b), u"Ссылка\r\n", u"");
        }
        q.SaveToPack();
    }
    for (int n = 0; n < count; ++n) {
        names.push_back("quest" + std::to_string(n) + ".pkg");
        fs::copy_file(dir.file("PQuest/model.pkg"), dir.file("PQuest/" + names.back()));
    }
    // Removing the model leaves exactly count packages, quest0.pkg onwards, all with identical
    // bytes.
    fs::remove(dir.file("PQuest/model.pkg"));
}

LargeGame& largeGame(int count) {
    static std::map<int, std::unique_ptr<LargeGame>> games;
    // operator[] inserts an empty pointer for a new count, which the next line fills.
    auto& g = games[count];
    if (!g) g = std::make_unique<LargeGame>(count);
    return *g;
}
