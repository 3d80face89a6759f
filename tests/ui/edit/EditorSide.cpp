// One side of the test that one build's quest editor saves what the other build reads: this
// build's editor opens a quest of a game folder as the main window opens it, and either makes a
// fixed edit and saves it with Ok, or writes what its fields and the quest's pictures hold to a
// file. The Linux and the Windows build run it on the same packages (editor_cross_test.sh).
//
//   editor_side edit GAMEDIR PACKAGE        Cyrillic name and reward name, the first picture's
//                                           links; Ok; exit 1 when the save failed
//   editor_side show GAMEDIR PACKAGE OUT    the fields as the editor shows them, UTF-8, into OUT
//
// PACKAGE is a file name in GAMEDIR's quest folder. Any message the editor would show is printed
// on the standard error stream and fails the run (no window waits for an answer).
#include "app/Application.h"
#include "app/LangText.h"
#include "app/QtText.h"
#include "params/QX_BlockPar.h"
#include "quest/GameDir.h"
#include "quest/Quest.h"
#include "support/FakeDialogs.h"
#include "support/Settings.h"
#include "support/TempDir.h"
#include "ui/FormEdit.h"
#include "ui/FormGameImage.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace {

template <typename T> T* Child(const QObject* root, const char* name) {
    T* found = root->findChild<T*>(QString::fromLatin1(name));
    if (!found) {
        std::fprintf(stderr, "editor_side: no control %s\n", name);
        std::exit(2);
    }
    return found;
}

// The edit both builds make: texts outside ASCII that the package's code page holds, and links of
// two lines.
void MakeEdit(TFormEdit& form) {
    Child<QLineEdit>(&form, "EditQuestName")
        ->setText(QString::fromUtf8("Спасение «Ориона» — вторая редакция"));
    Child<QLineEdit>(&form, "EditItemName")->setText(QString::fromUtf8("Кристалл связи №2"));
    Child<QPlainTextEdit>(&form, "ImageEdit")
        ->setPlainText(QString::fromUtf8("Станция ждёт\nОрион отвечает"));
}

QString Show(TFormEdit& form, const TQuest& quest) {
    QString out;
    auto line = [&out](const char* what, const QString& value) {
        out += QString::fromLatin1(what) + " = " + QString(value).replace('\n', "\\n") + '\n';
    };
    for (const char* name :
         {"EditFileName", "EditQuestName", "EditItemName", "EditItemText", "ComboBoxItemSize"})
        line(name, Child<QLineEdit>(&form, name)->text());
    for (const char* name : {"ComboBoxItemOwner", "ComboBoxItemCost"})
        line(name, Child<QComboBox>(&form, name)->currentText());
    line("LabelLoadQuest", Child<QLabel>(&form, "LabelLoadQuest")->text());
    line("pictures", QString::number(quest.Pictures.size()));
    for (const TQuestPicture& p : quest.Pictures) {
        // The bytes by their size and hash: the pictures are compared without printing them.
        const QByteArray bytes =
            p.Bytes ? QByteArray(reinterpret_cast<const char*>(p.Bytes->Data), p.Bytes->Len) : QByteArray();
        const QByteArray hash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(16);
        line("picture", QString("%1 bytes, sha256 %2, game %3")
                            .arg(bytes.size())
                            .arg(QString::fromLatin1(hash))
                            .arg(Q(p.Ref)));
        line("links", Q(p.Links));
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TolvarinApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const bool edit = args.size() == 4 && args[1] == "edit";
    if (!edit && !(args.size() == 5 && args[1] == "show")) {
        std::fprintf(stderr, "usage: editor_side edit GAMEDIR PACKAGE | show GAMEDIR PACKAGE OUT\n");
        return 2;
    }
    TempDir settings;
    testsys::useSettingsFolder(settings.path());
    TBlockParQX root(true);
    LangTable = LoadLangTable(root);
    FakeDialogs dialogs;

    const TGameFolder game(args[2].toStdString());
    TQuest quest(game);
    const QuestLoadResult loaded = quest.LoadFromPack(W(args[3]));
    if (loaded.Error != QuestLoadError::None) {
        std::fprintf(stderr, "editor_side: the quest does not load (%d)\n", static_cast<int>(loaded.Error));
        return 1;
    }
    TFormGameImage browser(game);
    TFormEdit form;
    form.SetGameImageBrowser(&browser);
    form.SetTexts();

    bool saved = false;
    QString shown;
    QTimer::singleShot(0, &form, [&] {
        if (edit) {
            MakeEdit(form);
            Child<QPushButton>(&form, "ButtonOk")->click();
            saved = !form.isVisible();
        } else {
            shown = Show(form, quest);
        }
        if (form.isVisible()) {
            dialogs.answers = {MsgResult::Yes};  // drop the edit: the run has failed already
            form.reject();
        }
    });
    form.EditQuest(quest);

    for (const auto& m : dialogs.messages)
        std::fprintf(stderr, "editor_side: the editor said: %s\n", m.text.toUtf8().constData());
    if (edit) return saved && dialogs.messages.empty() ? 0 : 1;
    QFile out(args[4]);
    if (!out.open(QIODevice::WriteOnly) || out.write(shown.toUtf8()) < 0) return 1;
    return dialogs.messages.empty() ? 0 : 1;
}
