#include "app/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

QtTranslations::QtTranslations(const QString& folder) {
    // The program's language is Russian whatever LANG says (C.UTF-8 included): sizes and dates in
    // Qt's dialogs follow it even where Qt's translation is missing.
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    previousLocale_ = std::make_unique<QLocale>();
    QLocale::setDefault(russian);
    const QString from = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    auto translator = std::make_unique<QTranslator>();
    // "qtbase" holds the texts of the widgets the program uses: dialogs, message boxes, menus.
    if (!translator->load(russian, QStringLiteral("qtbase"), QStringLiteral("_"), from)) return;
    if (!QCoreApplication::installTranslator(translator.get())) return;
    translator_ = std::move(translator);
}

QtTranslations::~QtTranslations() {
    if (translator_) QCoreApplication::removeTranslator(translator_.get());
    QLocale::setDefault(*previousLocale_);
}
