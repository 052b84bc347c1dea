/*
 * Loads the model-image catalogue for one gender, shows it as a row per category and turns a pick
 * into a training or new-pack request. viewDidLoad settles the gender before fetchCatalogue
 * queries with it, and the reply fills categoryModels, from which the rows are built. A tap
 * reaches handleOutput, which records the pick and opens a confirming sheet; the sheet and the
 * Generate button both end in generate. The shared PhotoChecker takes the request and reports back
 * through the status methods, where cameFromCheckPage decides which of the two applies.
 */
#include "Lumo/headshot/PickCategoryViewController.h"

#include "Cloud/Client.h"
#include "Kit/Foundation/Localization.h"
#include "Kit/Foundation/Log.h"
#include "Kit/UI/Action.h"
#include "Kit/UI/NavigationController.h"
#include "Lumo/art/CreationHistory.h"
#include "Lumo/backend/Backend.h"
#include "Lumo/headshot/CreatingViewController.h"
#include "Lumo/headshot/FirstLetterUppercased.h"
#include "Lumo/headshot/PhotoChecker.h"
#include "Lumo/headshot/PickCategoryTableViewCell.h"
#include "Lumo/headshot/UseThisModelViewController.h"
#include "Lumo/support/AlertHelper.h"

#include <map>

namespace lumo {

std::vector<std::vector<PickCategoryModel>>
PickCategoryViewController::groupByCategory(const cloud::QuerySnapshot& snapshot) {
    std::vector<std::vector<PickCategoryModel>> rows;
    std::map<std::string, std::size_t> rowOf;
    for (const auto& document : snapshot.documents) {
        auto model = PickCategoryModel::fromDocument(document.id(), document.fields);
        // rowOf maps a category to its index in rows. emplace leaves an existing entry alone and
        // tells whether it added one, so categories A, B, A give indexes 0, 1, 0 and two rows, the
        // first with two models. Documents without a category share the row of the empty name.
        auto [it, added] = rowOf.emplace(model.category, rows.size());
        if (added) rows.emplace_back();
        rows[it->second].push_back(std::move(model));
    }
    return rows;
}

void PickCategoryViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    viewModel = std::make_shared<PickCategoryViewModel>();
    auto list = categoryTableView();
    kit::CollectionLayout layout;
    layout.showsSeparators = false;
    layout.contentInsetBottom = 20;
    list->setLayout(layout);
    list->setAllowsSelection(false);
    list->registerCell(PickCategoryTableViewCell::reuseIdentifier,
                       [] { return std::make_shared<PickCategoryTableViewCell>(); });
    auto self = std::dynamic_pointer_cast<PickCategoryViewController>(shared_from_this());
    list->setDataSource(self);
    list->setDelegate(self);

    auto& checker = PhotoChecker::shared();
    // The two flows keep their gender in separate fields of the checker, so cameFromCheckPage has
    // to be set before the view loads.
    const auto gender = cameFromCheckPage ? checker.packSelectedGender : checker.selectedGender;
    genderRaw = gender ? std::optional<std::string>(genderText(*gender)) : std::nullopt;

    backButton()->setImageName("back_icon");
    generateButton()->setTitle(kit::localized("Generate"));
    titleLabel()->setText(kit::localized("Pick model image"));
    descLabel()->setText(kit::localized("Our AI will generate images of yourself with the overall\nStyle and "
                                        "composition of the model image you pick"));
    descLabel()->setNumberOfLines(0);
    generateButton()->onTap(kit::weakAction(*this, &PickCategoryViewController::generateTapped));
    backButton()->onTap(kit::weakAction(*this, &PickCategoryViewController::backTapped));
    // Comes last: the query reads genderRaw, and the reply reloads the list set up above.
    fetchCatalogue();
}

void PickCategoryViewController::viewWillAppear(bool /*animated*/) {
    // Back from the progress screen: the request that led there is over.
    requesting_ = false;
    refreshGenerateButton();
    // The checker is shared and has one delegate, so this screen claims it each time it is about
    // to show, not just once on load.
    PhotoChecker::shared().delegate =
        std::dynamic_pointer_cast<PickCategoryViewController>(shared_from_this());
}

void PickCategoryViewController::fetchCatalogue() {
    auto client = Backend::client();
    if (!client) return;
    progressOverlay()->show();
    // The reply may come after the person has left, so the callback holds the screen weakly and
    // does nothing once it is gone.
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    // Without a known gender the query falls back to "male".
    const auto query = cloud::Query(catalogueCollection).whereEqualTo("gender", genderRaw.value_or("male"));
    client->getQuery(query, [weak](cloud::Result<cloud::QuerySnapshot> reply) {
        auto self = std::dynamic_pointer_cast<PickCategoryViewController>(weak.lock());
        if (!self) return;
        self->progressOverlay()->hide();
        if (!reply) {
            kit::log("Error when fetching avatars: " + reply.error().description());
            return;
        }
        self->categoryModels = groupByCategory(reply.value());
        self->categoryTableView()->reloadData();
    });
}

void PickCategoryViewController::backTapped() {
    if (auto stack = navigationController()) stack->popViewController(true);
}

void PickCategoryViewController::refreshGenerateButton() {
    auto button = generateButton();
    // Looks and tappability change together, so the button takes taps only with a pick.
    if (!selectedModels.empty()) {
        button->setBackgroundImageName(generateBackground);
        button->setTitleColor(kit::Color::white());
        button->setUserInteractionEnabled(true);
    } else {
        button->setBackgroundImageName("");
        button->setTitleColor(kit::Color::gray(0.96, 0.5));
        button->setUserInteractionEnabled(false);
    }
}

// --- Rows ---

int PickCategoryViewController::numberOfItems(kit::CollectionView&, int) {
    return int(categoryModels.size());
}

std::shared_ptr<kit::ReusableCell> PickCategoryViewController::cellForItem(kit::CollectionView& view,
                                                                           kit::IndexPath indexPath) {
    auto cell =
        view.dequeue<PickCategoryTableViewCell>(PickCategoryTableViewCell::reuseIdentifier, indexPath);
    // The row gets its own copy of the models and of the selection, so later picks have to reach
    // it through updateSelection.
    if (cell && indexPath.item >= 0 && std::size_t(indexPath.item) < categoryModels.size())
        cell->configure(indexPath.item, categoryModels[std::size_t(indexPath.item)], selectedModels,
                        std::dynamic_pointer_cast<PickCategoryViewController>(shared_from_this()));
    return cell;
}

std::optional<kit::Size> PickCategoryViewController::sizeForItem(kit::CollectionView& view, kit::IndexPath) {
    return kit::Size{view.bounds().size.width, rowHeight};
}

// --- Picking and generating ---

void PickCategoryViewController::handleOutput(const PickCategoryModelOutput& output) {
    const PickCategoryModel& model = output.model;
    if (auto client = Backend::client())
        client->logEvent("model_selected", {{"model", firstLetterUppercased(model.category)}});
    // Replaces the selection instead of adding to it, so one model is picked at a time.
    selectedModels = {model};
    CreationHistory::shared().selectDefaultModel(model);
    auto& checker = PhotoChecker::shared();
    if (cameFromCheckPage)
        checker.packSelectedModel = selectedModels;
    else
        checker.selectedModels = selectedModels;
    refreshGenerateButton();
    // The new border shows; the rows keep their pictures (a reload would fade them all in again).
    auto list = categoryTableView();
    // Rows of other categories are updated too, since the border of the earlier pick may be in one
    // of them.
    for (auto indexPath : list->indexPathsForVisibleItems())
        if (auto row = std::dynamic_pointer_cast<PickCategoryTableViewCell>(list->visibleCell(indexPath)))
            row->updateSelection(selectedModels);

    // The pick above is recorded even when a sheet is already up; just the second sheet is held
    // back.
    if (presentedViewController()) return;
    auto sheet = kit::ScreenRegistry::shared().instantiate<UseThisModelViewController>(Screens::useThisModel);
    sheet->selectedModel = model;
    sheet->delegate = std::dynamic_pointer_cast<PickCategoryViewController>(shared_from_this());
    present(sheet, true);
}

void PickCategoryViewController::generateTapped() {
    kit::log("Generate Tapped");
    generate();
}

void PickCategoryViewController::useThisModelConfirmed() {
    generate();
}

void PickCategoryViewController::generate() {
    // One request at a time: further taps wait for its outcome.
    if (requesting_ || selectedModels.empty()) return;
    // Raised before the checker is called, so a failure reported from inside that call can lower
    // it again; raised afterwards, it would stay up and block further requests.
    requesting_ = true;
    progressOverlay()->show();
    auto& checker = PhotoChecker::shared();
    checker.delegate = std::dynamic_pointer_cast<PickCategoryViewController>(shared_from_this());
    if (cameFromCheckPage)
        checker.startNewPack();
    else
        checker.startTraining();
}

void PickCategoryViewController::trainRequestStatusDidChange(TrainRequestStatus status) {
    // With cameFromCheckPage set, a pack is what was requested, so training reports are ignored;
    // packRequestStatusDidChange tests the opposite.
    if (cameFromCheckPage) return;
    switch (status) {
    case TrainRequestStatus::started:
        kit::log("Tarain Started");
        break;
    case TrainRequestStatus::failed:
        requestFailed();
        break;
    case TrainRequestStatus::success:
        requestSucceeded(trainingCounter);
        break;
    }
}

void PickCategoryViewController::packRequestStatusDidChange(PackRequestStatus status) {
    if (!cameFromCheckPage) return;
    switch (status) {
    case PackRequestStatus::started:
        kit::log("Pack Started");
        break;
    case PackRequestStatus::failed:
        requestFailed();
        break;
    case PackRequestStatus::success:
        requestSucceeded(newPackCounter);
        break;
    }
}

void PickCategoryViewController::requestFailed() {
    // Lowering the flag lets Generate work again; the pick is kept, so a new try needs no new
    // choice.
    requesting_ = false;
    progressOverlay()->hide();
    AlertHelper::showAlert(shared_from_this(), kit::localized("Something went wrong"),
                           kit::localized("Please try again"), kit::AlertStyle::alert, {AlertButtonType::OK},
                           [](AlertButtonType) {});
}

void PickCategoryViewController::requestSucceeded(int counter) {
    progressOverlay()->hide();
    // Taps while the progress screen comes in send nothing more; it is over when this screen shows again.
    auto pushed = push<CreatingViewController>(
        Screens::creating, [counter](CreatingViewController& progress) { progress.counter = counter; });
    // Without a pushed screen there is no return to this one, so viewWillAppear would not lower
    // the flag; it is lowered here.
    if (!pushed) requesting_ = false;
}

} // namespace lumo
