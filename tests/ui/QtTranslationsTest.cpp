// Qt's own texts in Russian when its translations are installed, and a program that still runs
// without them.
#include "app/QtTranslations.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDate>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Builds a message box with Yes and No and returns the Yes button's text, so the text shows
// whichever translator is installed at the moment of the call.
QString yesButton() {
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    return box.button(QMessageBox::Yes)->text();
}

QString lookInLabel() {
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto* label = dialog.findChild<QLabel*>("lookInLabel");
    return label ? label->text() : QString("<none>");
}

}  // namespace

TEST(QtTranslations, DialogsAndButtonsSpeakRussian) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFile::exists(folder + "/qtbase_ru.qm")) GTEST_SKIP() << "qt6-translations-l10n is not installed";
    // The default locale before the object exists, compared at the end to check that the object
    // gives it back.
    const QLocale before;
    {
        QtTranslations texts;
        ASSERT_TRUE(texts.Loaded());
        EXPECT_EQ(yesButton(), "&Да");
        EXPECT_EQ(lookInLabel(), "Перейти к:");
        EXPECT_EQ(QLocale().language(), QLocale::Russian) << "sizes and dates in the dialogs too";
    }
    // Checked after the object's scope ends: the English text again means the translator was
    // removed when the object was destroyed.
    EXPECT_EQ(yesButton(), "&Yes") << "removed with the object";
    EXPECT_EQ(QLocale(), before);
}

// Run also under LANG=C.UTF-8: the program's language decides, not the system's.
TEST(QtTranslations, WithoutTheTranslationsQtKeepsItsOwnTextsButTheLocaleIsRussian) {
    TempDir empty;
    const QLocale before;
    {
        QtTranslations texts(QString::fromStdString(empty.path()));
        EXPECT_FALSE(texts.Loaded());
        EXPECT_EQ(yesButton(), "&Yes");
        EXPECT_EQ(QLocale().name(), "ru_RU");
        EXPECT_EQ(QLocale().toString(QDate(2026, 3, 5), "d MMMM"), "5 марта");
        EXPECT_EQ(QLocale().formattedDataSize(2048), "2,00 KiB") << "the Russian decimal comma; the unit is Qt's text";
    }
    EXPECT_EQ(QLocale(), before);
}
