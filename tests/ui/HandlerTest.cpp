// Exceptions from the windows' handlers: the program's wrapper shows an error thrown in a click
// handler, and an exception thrown in a slot travels back through Qt's signal code to whoever
// emitted the signal. On Windows both check that the program and Qt's DLLs share one C++ run-time
// (an exception between two run-times ends the program).
#include "base/QX_Mem.h"
#include "ui/Handler.h"

#include "support/FakeDialogs.h"

#include <QPushButton>
#include <gtest/gtest.h>
#include <stdexcept>

TEST(Handler, AnErrorInAClickHandlerIsShownAndTheSilentAbortIsNot) {
    FakeDialogs dialogs;
    QPushButton button;
    QObject receiver;
    bool silent = false;
    OnClick(&button, &receiver, [&silent] {
        if (silent) throw AbortQX();
        throw ErrorQX("TFileQX.Open. FileName=Квест.pkg");
    });
    button.click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, QString("TFileQX.Open. FileName=Квест.pkg"));
    EXPECT_EQ(dialogs.messages[0].icon, MsgIcon::Error);
    silent = true;
    button.click();
    EXPECT_EQ(dialogs.messages.size(), 1u);
}

TEST(Handler, AnExceptionFromASlotCrossesQtsSignalCode) {
    QPushButton button;
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&clicks] {
        ++clicks;
        throw std::runtime_error("from the slot");
    });
    try {
        button.click();
        ADD_FAILURE() << "nothing was thrown";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "from the slot");
    }
    // The button is whole afterwards and sends its signal again.
    EXPECT_THROW(button.click(), std::runtime_error);
    EXPECT_EQ(clicks, 2);
}
