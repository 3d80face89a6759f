#include "app/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

QtTranslations::QtTranslations(const QString& folder) {
    const QString from = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    auto translator = std::make_unique<QTranslator>();
    // "qtbase" holds the texts of the widgets the program uses: dialogs, message boxes, menus.
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                          QStringLiteral("_"), from))
        return;
    if (!QCoreApplication::installTranslator(translator.get())) return;
    translator_ = std::move(translator);
    // Sizes and dates in the file dialogs follow the language as well.
    previousLocale_ = std::make_unique<QLocale>();
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

QtTranslations::~QtTranslations() {
    if (!translator_) return;
    QCoreApplication::removeTranslator(translator_.get());
    QLocale::setDefault(*previousLocale_);
}
