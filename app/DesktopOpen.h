#pragma once
// Opening a folder or file in the desktop's own program (the file manager for a folder). Tests
// replace the opener to see what would be opened without starting anything.
#include <QUrl>
#include <functional>

using UrlOpener = std::function<bool(const QUrl& url)>;

// Opens the URL with the desktop's program for it: false when none could be started.
bool OpenOnDesktop(const QUrl& url);
// Replaces the opener; an empty one restores the desktop's.
void SetUrlOpener(UrlOpener opener);
