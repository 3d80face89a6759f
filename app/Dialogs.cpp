/*
 * QtDialogs answers the dialog interface with Qt's modal widgets, each built on the stack and run
 * with exec, so every call returns only after the user answers. CurrentDialogs hands out one
 * static QtDialogs unless SetDialogs has installed another object. That object is held as a raw
 * pointer and is not owned. The base class answers chooseItem with a cancel and chooseFolder with
 * an empty string, so a replacement needs only message and chooseFiles.
 */
#include "app/Dialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

class QtDialogs final : public Dialogs {
public:
    MsgResult message(QWidget* owner, const QString& text, const QString& caption, MsgIcon icon,
                      MsgButtons buttons) override {
        QMessageBox box(owner);
        box.setText(text);
        box.setWindowTitle(caption);
        // Any icon other than Error and Question shows as Information.
        box.setIcon(icon == MsgIcon::Error      ? QMessageBox::Critical
                    : icon == MsgIcon::Question ? QMessageBox::Question
                                                : QMessageBox::Information);
        if (buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoDefaultNo) {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            // YesNo makes Yes the button Enter presses, while YesNoDefaultNo makes it No.
            box.setDefaultButton(buttons == MsgButtons::YesNo ? QMessageBox::Yes : QMessageBox::No);
        } else {
            box.setStandardButtons(QMessageBox::Ok);
        }
        const int r = box.exec();
        // Any exec result other than Yes, No or Ok maps to Cancel.
        return r == QMessageBox::Yes  ? MsgResult::Yes
               : r == QMessageBox::No ? MsgResult::No
               : r == QMessageBox::Ok ? MsgResult::Ok
                                      : MsgResult::Cancel;
    }

    QStringList chooseFiles(QWidget* owner, const FileDialogRequest& request) override {
        QFileDialog dialog(owner);
        dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // A save dialog accepts a name that does not exist yet, while an open dialog accepts only
        // existing files, one or several as requested.
        dialog.setFileMode(request.save       ? QFileDialog::AnyFile
                           : request.multiple ? QFileDialog::ExistingFiles
                                              : QFileDialog::ExistingFile);
        dialog.setNameFilters(nameFilters(request.filter));
        dialog.setDefaultSuffix(request.defaultSuffix);
        if (!request.initialFolder.isEmpty()) dialog.setDirectory(request.initialFolder);
        if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
        // Clearing this option makes the dialog ask before a save replaces an existing file.
        if (request.save) dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
        if (dialog.exec() != QDialog::Accepted) return {};
        return dialog.selectedFiles();
    }

    int chooseItem(QWidget* owner, const ChoiceRequest& request) override {
        QDialog dialog(owner);
        dialog.setWindowTitle(request.caption);
        // Every widget gets the stack dialog as parent, so all of them are deleted with it when
        // the function returns.
        auto* layout = new QVBoxLayout(&dialog);
        auto* label = new QLabel(request.text, &dialog);
        label->setWordWrap(true);
        layout->addWidget(label);
        auto* list = new QListWidget(&dialog);
        list->addItems(request.items);
        list->setCurrentRow(request.selected);
        // Widens the list to its widest item plus both frame edges and 24 more pixels, so item
        // texts are not cut off.
        list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() + 24);
        layout->addWidget(list);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        // A result of the dialog's own: Accepted and Rejected are 1 and 0.
        constexpr int kOther = 2;
        if (!request.otherText.isEmpty()) {
            QPushButton* other = buttons->addButton(request.otherText, QDialogButtonBox::ActionRole);
            QObject::connect(other, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(kOther); });
        }
        layout->addWidget(buttons);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        // A double-click accepts like Ok and returns the current row.
        QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
        const int r = dialog.exec();
        // The extra button ends the dialog with 2, which becomes kChoiceOther (-2). Cancel or
        // closing the dialog gives -1.
        if (r == kOther) return kChoiceOther;
        return r == QDialog::Accepted ? list->currentRow() : -1;
    }

    QString chooseFolder(QWidget* owner, const QString& caption, const QString& initialFolder) override {
        QFileDialog dialog(owner, caption, initialFolder);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        // The empty check comes first because first() on an empty list is not allowed.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        return dialog.selectedFiles().first();
    }

private:
    // "desc|pattern|desc|pattern" becomes Qt's "desc (pattern)" list.
    static QStringList nameFilters(const QString& filter) {
        const QStringList parts = filter.split('|');
        QStringList result;
        // Reads the filter two parts at a time, so a trailing description without a pattern is
        // dropped. "Texts|*.qm;*.ts" gives "Texts (*.qm *.ts)", while "*.qm|*.qm" gives just
        // "*.qm" because the description equals the pattern.
        for (int i = 0; i + 1 < parts.size(); i += 2) {
            QString pattern = parts[i + 1];
            pattern.replace(';', ' ');
            result << (parts[i] == pattern ? pattern : parts[i] + " (" + pattern + ")");
        }
        return result;
    }
};

Dialogs* installed = nullptr;

}  // namespace

int Dialogs::chooseItem(QWidget*, const ChoiceRequest&) {
    return -1;
}

QString Dialogs::chooseFolder(QWidget*, const QString&, const QString&) {
    return {};
}

Dialogs& CurrentDialogs() {
    static QtDialogs qt;
    // The Qt implementation is made on first use and lives until the program ends. An installed
    // object must outlive every call that reaches it.
    return installed ? *installed : qt;
}

void SetDialogs(Dialogs* dialogs) {
    installed = dialogs;
}
