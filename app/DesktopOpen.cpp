/*
 * Opens URLs through a replaceable function, falling back to QDesktopServices when none is set.
 */
#include "app/DesktopOpen.h"

#include <QDesktopServices>
#include <utility>

namespace {
UrlOpener opener;
}  // namespace

bool OpenOnDesktop(const QUrl& url) {
    return opener ? opener(url) : QDesktopServices::openUrl(url);
}

void SetUrlOpener(UrlOpener o) {
    opener = std::move(o);
}
