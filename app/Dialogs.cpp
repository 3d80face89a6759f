#include "app/Dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {

class QtDialogs final : public Dialogs {
public:
    MsgResult message(QWidget* owner, const QString& text, const QString& caption, MsgIcon icon,
                      MsgButtons buttons) override {
        QMessageBox box(owner);
        box.setText(text);
        box.setWindowTitle(caption);
        box.setIcon(icon == MsgIcon::Error      ? QMessageBox::Critical
                    : icon == MsgIcon::Question ? QMessageBox::Question
                                                : QMessageBox::Information);
        if (buttons == MsgButtons::YesNo) {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        } else {
            box.setStandardButtons(QMessageBox::Ok);
        }
        const int r = box.exec();
        return r == QMessageBox::Yes  ? MsgResult::Yes
               : r == QMessageBox::No ? MsgResult::No
               : r == QMessageBox::Ok ? MsgResult::Ok
                                      : MsgResult::Cancel;
    }

    QStringList chooseFiles(QWidget* owner, const FileDialogRequest& request) override {
        QFileDialog dialog(owner);
        dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(request.save       ? QFileDialog::AnyFile
                           : request.multiple ? QFileDialog::ExistingFiles
                                              : QFileDialog::ExistingFile);
        dialog.setNameFilters(nameFilters(request.filter));
        dialog.setDefaultSuffix(request.defaultSuffix);
        if (!request.initialFolder.isEmpty()) dialog.setDirectory(request.initialFolder);
        if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
        if (request.save) dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
        if (dialog.exec() != QDialog::Accepted) return {};
        return dialog.selectedFiles();
    }

private:
    // "desc|pattern|desc|pattern" becomes Qt's "desc (pattern)" list.
    static QStringList nameFilters(const QString& filter) {
        const QStringList parts = filter.split('|');
        QStringList result;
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

Dialogs& CurrentDialogs() {
    static QtDialogs qt;
    return installed ? *installed : qt;
}

void SetDialogs(Dialogs* dialogs) {
    installed = dialogs;
}
