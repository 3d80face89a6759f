#pragma once
// The application object with the program's one default error display: an error that escapes an
// event handler is shown in a message box with its text; the silent abort is dropped. No
// exception crosses the event loop.
#include <QApplication>

class TolvarinApplication : public QApplication {
public:
    TolvarinApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;

    // Shows the message of the exception in flight (call from a catch block); drops AbortQX.
    static void ShowCurrentException();

    // The application's title: the caption of the error display. Kept apart from Qt's display
    // name, which the window system would append to every other window's title.
    static QString Title;
};
