#pragma once
// Scripted answers for message boxes and file dialogs; records what the program asked.
#include "app/Dialogs.h"

#include <deque>
#include <vector>

struct FakeDialogs : Dialogs {
    struct Message {
        QString text, caption;
        MsgIcon icon;
        MsgButtons buttons;
    };
    std::vector<Message> messages;
    std::deque<MsgResult> answers;  // taken in order; Yes/Ok when empty
    std::vector<FileDialogRequest> requests;
    std::deque<QStringList> files;  // taken in order; cancel when empty

    FakeDialogs() { SetDialogs(this); }
    ~FakeDialogs() override { SetDialogs(nullptr); }

    MsgResult message(QWidget*, const QString& text, const QString& caption, MsgIcon icon,
                      MsgButtons buttons) override {
        messages.push_back({text, caption, icon, buttons});
        if (answers.empty()) return buttons == MsgButtons::YesNo ? MsgResult::Yes : MsgResult::Ok;
        MsgResult r = answers.front();
        answers.pop_front();
        return r;
    }
    QStringList chooseFiles(QWidget*, const FileDialogRequest& request) override {
        requests.push_back(request);
        if (files.empty()) return {};
        QStringList r = files.front();
        files.pop_front();
        return r;
    }
};
