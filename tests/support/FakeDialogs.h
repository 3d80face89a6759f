#pragma once
// Scripted answers for message boxes, file and folder dialogs and lists to choose from; records
// what the program asked.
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
    std::deque<MsgResult> answers;  // taken in order; the default button (as Enter) when empty
    std::vector<FileDialogRequest> requests;
    std::deque<QStringList> files;  // taken in order; cancel when empty
    std::vector<ChoiceRequest> choices;
    std::deque<int> picks;              // chooseItem's answers in order; cancel when empty
    std::vector<QString> folderStarts;  // the initial folder of each folder dialog
    std::vector<QString> folderCaptions;
    std::deque<QString> folders;        // taken in order; cancel when empty

    FakeDialogs() { SetDialogs(this); }
    ~FakeDialogs() override { SetDialogs(nullptr); }

    MsgResult message(QWidget*, const QString& text, const QString& caption, MsgIcon icon,
                      MsgButtons buttons) override {
        messages.push_back({text, caption, icon, buttons});
        if (answers.empty())
            return buttons == MsgButtons::YesNo            ? MsgResult::Yes
                   : buttons == MsgButtons::YesNoDefaultNo ? MsgResult::No
                                                           : MsgResult::Ok;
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
    int chooseItem(QWidget*, const ChoiceRequest& request) override {
        choices.push_back(request);
        if (picks.empty()) return -1;
        const int r = picks.front();
        picks.pop_front();
        return r;
    }
    QString chooseFolder(QWidget*, const QString& caption, const QString& initialFolder) override {
        folderStarts.push_back(initialFolder);
        folderCaptions.push_back(caption);
        if (folders.empty()) return {};
        QString r = folders.front();
        folders.pop_front();
        return r;
    }
};
