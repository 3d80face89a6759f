#pragma once
// The packages of the quest folder that could not be read: each with the reason and its entry in
// the connection list, from where the user can take the entry out of the list and move the
// package to the trash.
#include "quest/UnreadablePackages.h"
#include "ui/ListDialog.h"

#include <functional>

class TFormLost : public TListDialog {
public:
    // The packages of the game folder; find gives them as they are now, and is asked again after
    // each change.
    TFormLost(const TGameFolder& game, std::function<std::vector<TUnreadablePackage>()> find,
              QWidget* parent = nullptr);

    // Reads the packages again and shows them.
    void Reload();
    const std::vector<TUnreadablePackage>& Packages() const { return packages_; }

private:
    void UpdateButtons();
    const TUnreadablePackage* Selected() const;
    void ButtonDisconnectClick();
    void ButtonTrashClick();

    TGameFolder game_;
    std::function<std::vector<TUnreadablePackage>()> find_;
    std::vector<TUnreadablePackage> packages_;

    QPushButton* ButtonLostDisconnect;
    QPushButton* ButtonLostTrash;
    QPushButton* ButtonLostClose;
};

// Why a package could not be read, in the words of the language table.
QString UnreadableReason(const TUnreadablePackage& package);
