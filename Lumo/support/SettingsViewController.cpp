/*
 * Shows the settings list and carries out what its rows ask for. A tap passes the row number to
 * the view model, which answers through `handleOutput` with a kind and, for sharing and web pages,
 * an address. Deleting data takes a longer path: a confirmation alert, a request to the installed
 * `MyDataDeletion`, then either a restart at the splash screen or an alert with the error. The
 * answer to that request is handled even if this screen has gone by then.
 */
#include "Lumo/support/SettingsViewController.h"

#include "Kit/Foundation/Localization.h"
#include "Kit/UI/Action.h"
#include "Kit/UI/NavigationController.h"
#include "Kit/UI/ScreenRegistry.h"
#include "Kit/UI/Window.h"
#include "Lumo/support/AlertHelper.h"
#include "Lumo/support/Extensions+UIViewController.h"
#include "Lumo/support/MyDataDeletion.h"
#include "Lumo/support/RateHelper.h"
#include "Lumo/support/SettingsTableViewCell.h"

namespace lumo {

void SettingsViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    if (auto stack = navigationController()) stack->setNavigationBarHidden(true);
    auto self = std::dynamic_pointer_cast<SettingsViewController>(shared_from_this());
    // The view model refers back to the screen only weakly, so the two do not keep each other
    // alive. It has to exist before `reloadData`, since `numberOfItems` answers 0 without it.
    viewModel = std::make_shared<SettingsViewModel>(self);

    titleLabel()->setText(kit::localized("settings_title"));
    backButton()->setImageName("back_icon");
    backButton()->onTap(kit::weakAction(*this, &SettingsViewController::backbuttonTApped));

    auto list = settingsTableView();
    kit::CollectionLayout layout;
    layout.showsSeparators = false;
    list->setLayout(layout);
    list->registerCell(SettingsTableViewCell::reuseIdentifier,
                       [] { return std::make_shared<SettingsTableViewCell>(); });
    list->setDataSource(self);
    list->setDelegate(self);
    list->reloadData();
}

void SettingsViewController::backbuttonTApped() {
    if (auto stack = navigationController()) stack->popViewController(true);
}

int SettingsViewController::numberOfItems(kit::CollectionView&, int /*section*/) {
    return viewModel ? static_cast<int>(viewModel->settingsArray.size()) : 0;
}

std::shared_ptr<kit::ReusableCell> SettingsViewController::cellForItem(kit::CollectionView& list,
                                                                       kit::IndexPath indexPath) {
    auto cell = list.dequeue<SettingsTableViewCell>(SettingsTableViewCell::reuseIdentifier, indexPath);
    if (cell && viewModel && indexPath.item >= 0 &&
        indexPath.item < static_cast<int>(viewModel->settingsArray.size()))
        cell->configure(viewModel->settingsArray[static_cast<std::size_t>(indexPath.item)]);
    return cell;
}

std::optional<kit::Size> SettingsViewController::sizeForItem(kit::CollectionView& list, kit::IndexPath) {
    // In a list 375 wide, a row is 375 × 60.
    return kit::Size{list.bounds().size.width, rowHeight};
}

void SettingsViewController::didSelectItem(kit::CollectionView& list, kit::IndexPath indexPath) {
    // A row acts like a button: it does not stay highlighted.
    list.deselectItem(indexPath, true);
    if (viewModel) viewModel->didSelectRow(indexPath.item);
}

void SettingsViewController::handleOutput(const SettingsViewModelOutput& output) {
    using Kind = SettingsViewModelOutput::Kind;
    switch (output.kind) {
    case Kind::openWriteReview:
        RateHelper::openWriteReview();
        break;
    case Kind::shareApplication:
        shareApplication(*this, output.url);
        break;
    case Kind::showFeedbackForm:
        showFeedbackForm(*this);
        break;
    case Kind::openWebPage:
        presentWebPage(*this, output.url);
        break;
    case Kind::confirmDeleteMyData:
        confirmDeleteMyData();
        break;
    }
}

void SettingsViewController::confirmDeleteMyData() {
    // The alert's handler holds the screen weakly and drops the request if the screen is gone when
    // a button is tapped.
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    AlertHelper::showAlert(
        shared_from_this(), deleteConfirmationTitle, deleteConfirmationMessage, kit::AlertStyle::alert,
        {AlertButtonType::Cancel, AlertButtonType::Delete}, [weak](AlertButtonType button) {
            if (button != AlertButtonType::Delete) return;
            if (auto screen = std::dynamic_pointer_cast<SettingsViewController>(weak.lock()))
                screen->deleteMyData();
        });
}

void SettingsViewController::deleteMyData() {
    if (deleting_) return;
    auto deletion = MyDataDeletion::shared();
    // With nothing installed, the failure goes through the usual ending, which shows this text in
    // the alert; no request was begun.
    if (!deletion) {
        deleteMyDataFinished("Deleting data is not available in this build.");
        return;
    }
    // The flag and the loading state are set before the request, so that even an immediate answer
    // finds them set and can clear them.
    deleting_ = true;
    showLoading(true);
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    // The weak reference lets the screen go while the request runs; the answer then has no busy
    // state to reset and takes one of the two later branches.
    deletion->deleteMyData([weak](std::optional<std::string> error) {
        auto screen = std::dynamic_pointer_cast<SettingsViewController>(weak.lock());
        if (screen) {
            screen->deleteMyDataFinished(error);
        } else if (!error) {
            // The user left Settings meanwhile: the app still starts again without their data.
            startAgainAsFirstRun();
        } else {
            // ... and a failure is still told, over whatever screen shows now.
            AlertHelper::showAlert(nullptr, deleteFailedTitle, *error, kit::AlertStyle::alert,
                                   {AlertButtonType::OK}, [](AlertButtonType) {});
        }
    });
}

// Clears the busy state first on both outcomes, so after a failure the user can try again. The
// error is dereferenced only past the early return, where it is known to hold a message.
void SettingsViewController::deleteMyDataFinished(const std::optional<std::string>& error) {
    deleting_ = false;
    showLoading(false);
    if (!error) {
        startAgainAsFirstRun();
        return;
    }
    AlertHelper::showAlert(shared_from_this(), deleteFailedTitle, *error, kit::AlertStyle::alert,
                           {AlertButtonType::OK}, [](AlertButtonType) {});
}

// Replaces the window's root rather than pushing, so the new stack holds the splash alone and
// offers no way back to earlier screens. Without a key window or a splash screen it changes
// nothing.
void startAgainAsFirstRun() {
    auto window = kit::Window::key();
    if (!window) return;
    auto splash = kit::ScreenRegistry::shared().instantiate(Screens::splash);
    if (!splash) return;
    auto stack = kit::NavigationController::withRoot(splash);
    stack->setNavigationBarHidden(true);
    window->setRootViewController(stack);
}

} // namespace lumo
