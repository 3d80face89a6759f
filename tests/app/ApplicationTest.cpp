/*
 * Checks that an exception thrown inside a Qt event handler is caught by the application rather
 * than escaping sendEvent. An ErrorQX becomes exactly one error message box, with the exception
 * text and the application Title as its caption. An AbortQX shows nothing at all.
 */
#include "app/Application.h"
#include "base/QX_Mem.h"

#include "support/FakeDialogs.h"

#include <QEvent>
#include <gtest/gtest.h>

namespace {

struct Thrower : QObject {
    bool silent = false;
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User) return QObject::event(e);
        // AbortQX is the silent kind; the second send must leave the message count at one.
        if (silent) throw AbortQX();
        throw ErrorQX("TFileQX.Open. FileName=Квест.pkg");
    }
};

}  // namespace

TEST(Application, ErrorsFromHandlersAreShownAndTheSilentAbortIsNot) {
    int argc = 1;
    char name[] = "app_tests";
    char* argv[] = {name, nullptr};
    TolvarinApplication app(argc, argv);
    TolvarinApplication::Title = "Заголовок";
    FakeDialogs dialogs;
    Thrower t;
    QEvent e(QEvent::User);
    // sendEvent delivers synchronously, so the throw and the message box happen inside this call,
    // before the assertions that follow.
    QCoreApplication::sendEvent(&t, &e);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, QString("TFileQX.Open. FileName=Квест.pkg"));
    EXPECT_EQ(dialogs.messages[0].icon, MsgIcon::Error);
    EXPECT_EQ(dialogs.messages[0].caption, QString("Заголовок"));
    t.silent = true;
    QCoreApplication::sendEvent(&t, &e);
    EXPECT_EQ(dialogs.messages.size(), 1u);
}
