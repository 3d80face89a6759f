// tolvarin-demo DIR: makes a demo game folder in DIR: a placeholder "zarvane.exe", the game's
// common package "DATA\common.pkg" with a dozen generated 343 x 394 pictures in "DATA\PQI", and
// four quests in "PQuest", one of them connected. Everything is drawn here; no file comes from
// anywhere else.
#include "base/QX_Buf.h"
#include "image/GraphBuf.h"
#include "pack/QX_HsFile.h"
#include "platform/CodePage.h"
#include "platform/Path.h"
#include "quest/Connection.h"
#include "quest/GameDir.h"
#include "quest/Quest.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

QString q(const char16_t* s) {
    return QString::fromUtf16(s);
}

// A space scene: a gradient sky, stars, a planet with a ring and a caption.
QImage scene(int seed, const QString& caption) {
    QImage img(343, 394, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor top = QColor::fromHsv((seed * 37) % 360, 160, 60);
    const QColor bottom = QColor::fromHsv((seed * 37 + 60) % 360, 200, 20);
    QLinearGradient sky(0, 0, 0, 394);
    sky.setColorAt(0, top);
    sky.setColorAt(1, bottom);
    p.fillRect(img.rect(), sky);
    uint32_t r = 2166136261u ^ static_cast<uint32_t>(seed);
    auto rnd = [&r](int n) {
        r = r * 1664525u + 1013904223u;
        return static_cast<int>((r >> 8) % static_cast<uint32_t>(n));
    };
    for (int i = 0; i < 140; ++i) {
        const int b = 120 + rnd(135);
        p.setPen(QColor(b, b, b));
        p.drawPoint(rnd(343), rnd(394));
    }
    const QPointF centre(90 + rnd(160), 120 + rnd(140));
    const double radius = 40 + rnd(50);
    QRadialGradient body(centre - QPointF(radius / 3, radius / 3), radius * 1.4);
    body.setColorAt(0, QColor::fromHsv((seed * 71) % 360, 120, 250));
    body.setColorAt(1, QColor::fromHsv((seed * 71) % 360, 220, 40));
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawEllipse(centre, radius, radius);
    if (seed % 2 == 0) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(230, 210, 160, 180), 4));
        p.drawEllipse(centre, radius * 1.8, radius * 0.45);
    }
    p.setPen(QColor(240, 240, 240));
    QFont font("DejaVu Sans", 18, QFont::Bold);
    p.setFont(font);
    p.drawText(QRect(0, 330, 343, 50), Qt::AlignCenter, caption);
    return img;
}

std::string jpegBytes(const QImage& img) {
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    if (!img.save(&out, "JPG", 88)) {
        std::fprintf(stderr, "tolvarin-demo: this Qt has no JPEG writer\n");
        std::exit(1);
    }
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// A 32 x 32 reward item: a gem with a soft shadow on a transparent ground.
QImage itemPicture(int hue) {
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawEllipse(QPointF(17, 27), 11, 3.5);
    QPolygonF gem;
    gem << QPointF(16, 3) << QPointF(28, 13) << QPointF(16, 27) << QPointF(4, 13);
    QLinearGradient g(4, 3, 28, 27);
    g.setColorAt(0, QColor::fromHsv(hue, 90, 255));
    g.setColorAt(1, QColor::fromHsv(hue, 255, 150));
    p.setBrush(g);
    p.setPen(QPen(QColor::fromHsv(hue, 255, 90), 1));
    p.drawPolygon(gem);
    return img;
}

// Game images of an item picture: 32 x 32 and, rescaled, 25 x 25.
void itemImages(const QImage& picture, TBufQX& image1, TBufQX& image2) {
    TGraphBufGR buf;
    buf.Init32(picture.width(), picture.height());
    for (int y = 0; y < picture.height(); ++y)
        std::memcpy(buf.PixelPtr(0, y), picture.constScanLine(y), static_cast<size_t>(picture.width()) * 4);
    buf.SaveToGI(image2);
    buf.Rescale(25, 25, 5);
    buf.SaveToGI(image1);
}

std::unique_ptr<TBufQX> bufferOf(const std::string& bytes) {
    auto b = std::make_unique<TBufQX>();
    b->StrAdd(bytes);
    b->PointerSet(0);
    return b;
}

// Stand-in bytes for a quest logic file.
void logic(TBufQX& buf, const std::string& title) {
    buf.Clear();
    buf.StrAdd(std::string_view("QMDEMO\x01\x00", 8));
    buf.StrAdd(title);
    for (int i = 0; i < 512; ++i)
        buf.ByteAdd(static_cast<uint8_t>((i * 31 + title.size()) & 0xFF));
    buf.PointerSet(0);
}

struct DemoPicture {
    const char16_t* name;
    const char16_t* caption;
};

const DemoPicture kGamePictures[] = {
    {u"Orion.jpg", u"Орион"},   {u"Vega.jpg", u"Вега"},       {u"Altair.jpg", u"Альтаир"},
    {u"Deneb.jpg", u"Денеб"},   {u"Kapella.jpg", u"Капелла"}, {u"Rigel.jpg", u"Ригель"},
    {u"Sirius.jpg", u"Сириус"}, {u"Antares.jpg", u"Антарес"}, {u"Polaris.jpg", u"Полярная"},
    {u"Arktur.jpg", u"Арктур"}, {u"Spika.jpg", u"Спика"},     {u"Regul.jpg", u"Регул"},
};

bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return static_cast<bool>(out);
}

bool makeCommonPackage(const std::string& dir) {
    os::createFolder(dir + "/DATA");
    TPackFileQX pack;
    pack.CreateNew(os::fromUtf8(dir + "/DATA/common.pkg"));
    pack.Root->Folder_Add(u"DATA\\PQI");
    THsFolderQX* folder = pack.Root->Folder_FindPath(u"DATA\\PQI");
    std::vector<std::string> temps;
    int seed = 1;
    for (const DemoPicture& pic : kGamePictures) {
        const std::string temp = os::createUniqueFile(os::tempFolder(), "tlv");
        temps.push_back(temp);
        writeFile(temp, jpegBytes(scene(seed++, q(pic.caption))));
        folder->File_Add(os::fromUtf8(temp), pic.name, kHsKindPacked);
    }
    const bool ok = pack.SaveAndCompact();
    for (const auto& t : temps)
        os::deleteFile(t);
    return ok;
}

bool saveQuest(TQuest& quest) {
    return !quest.SaveToPack();
}

}  // namespace

int run(int argc, char** argv);

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tolvarin-demo: %s\n", e.what());
        return 1;
    }
}

int run(int argc, char** argv) {
    if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
        std::fprintf(stderr, "usage: tolvarin-demo DIR\nMakes a demo game folder in DIR.\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Absolute: the game folder's value names every file the demo writes.
    const std::string dir = std::filesystem::absolute(argv[1]).lexically_normal().string();
    if (!os::createFolder(dir) || !os::createFolder(dir + "/PQuest")) {
        std::fprintf(stderr, "tolvarin-demo: cannot create %s\n", dir.c_str());
        return 1;
    }
    writeFile(dir + "/zarvane.exe", "MZ placeholder: the demo has no game\n");
    if (!makeCommonPackage(dir)) {
        std::fprintf(stderr, "tolvarin-demo: cannot write the common package\n");
        return 1;
    }
    const TGameFolder game(dir);

    bool ok = true;
    {
        TQuest quest(game);
        quest.PackagePath = u"Orion.pkg";
        quest.Name = u"Спасение станции «Орион»";
        logic(quest.Logic, "orion");
        quest.ItemName = u"Кристалл связи";
        quest.ItemText = u"Позволяет говорить со станцией на любом расстоянии.";
        quest.ItemOwner = u"Droskel";
        quest.ItemCost = u"Big";
        quest.ItemSize = 5;
        itemImages(itemPicture(200), quest.ItemImage1, quest.ItemImage2);
        quest.Picture_Add(bufferOf(jpegBytes(scene(21, q(u"Станция")))), u"Станция просит помощи\r\n", u"");
        quest.Picture_Add(bufferOf(jpegBytes(scene(22, q(u"Пираты")))), u"Пираты у шлюза\r\nБой\r\n", u"");
        quest.Picture_Add(std::make_unique<TBufQX>(), u"Вид на Орион\r\n", u"Orion.jpg");
        quest.Picture_Add(bufferOf(jpegBytes(scene(23, q(u"Победа")))), u"Награда\r\n", u"");
        ok = ok && saveQuest(quest);
        if (ok) ConnectQuest(quest, true);
    }
    {
        TQuest quest(game);
        quest.PackagePath = u"Veil.pkg";
        quest.Name = u"Груз для доктора Вейла";
        logic(quest.Logic, "veil");
        quest.ItemName = u"Медаль курьера";
        quest.ItemOwner = u"Vennari";
        quest.ItemCost = u"Average";
        quest.ItemSize = 1;
        itemImages(itemPicture(40), quest.ItemImage1, quest.ItemImage2);
        quest.Picture_Add(std::make_unique<TBufQX>(), u"Погрузка\r\n", u"Vega.jpg");
        quest.Picture_Add(std::make_unique<TBufQX>(), u"Прибытие\r\n", u"Sirius.jpg");
        ok = ok && saveQuest(quest);
    }
    {
        TQuest quest(game);
        quest.PackagePath = u"Scout.pkg";
        quest.Name = u"Пропавший разведчик";
        logic(quest.Logic, "scout");
        quest.Picture_Add(bufferOf(jpegBytes(scene(31, q(u"Сигнал")))), u"Слабый сигнал\r\n", u"");
        ok = ok && saveQuest(quest);
    }
    {
        TQuest quest(game);
        quest.PackagePath = u"draft.pkg";
        quest.Name = u"Черновик без логики";
        ok = ok && saveQuest(quest);
    }
    if (!ok) {
        std::fprintf(stderr, "tolvarin-demo: cannot save the demo quests\n");
        return 1;
    }
    std::printf("Demo game folder made in %s\n", dir.c_str());
    return 0;
}
