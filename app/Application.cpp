/*
 * Turns any exception that leaves an event handler into an error message box shown through the
 * installed dialogs. ShowCurrentException rethrows the exception in flight to sort it by type.
 */
#include "app/Application.h"

#include "app/Dialogs.h"
#include "base/QX_Mem.h"

#include <exception>

QString TolvarinApplication::Title;

bool TolvarinApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
    }
    // A handler that threw counts as not handled.
    return false;
}

void TolvarinApplication::ShowCurrentException() {
    QString text;
    try {
        // Rethrowing with no operand needs an exception in flight, which is why this may only be
        // called from a catch block.
        throw;
    } catch (const AbortQX&) {
        return;
    } catch (const ErrorQX& e) {
        text = QString::fromStdString(ShownText(e));
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("Unknown error");
    }
    const QString caption = Title.isEmpty() ? QStringLiteral("Tolvarin") : Title;
    CurrentDialogs().message(QApplication::activeWindow(), text, caption, MsgIcon::Error, MsgButtons::Ok);
}
