/*
 * Runs the feedback form from setup to mail. Loading applies the configuration, wires the buttons,
 * list and keyboard observers, and then fills the list. Picking a row sets the subject and the
 * comment cell reports its text through commentDidChange; both are kept in the form, not read back
 * from cells, so recycling rows loses nothing. Submit checks subject, comment and mail service in
 * that order, then opens the composer, whose result either frees the form for another try or
 * closes it after a short delay.
 */
#include "MorrowFeedback/MorrowFeedbackViewController.h"

#include "Kit/Dispatch/Timer.h"
#include "Kit/Foundation/NotificationCenter.h"
#include "Kit/Services/Services.h"
#include "Kit/UI/AlertController.h"
#include "MorrowFeedback/CommentTableViewCell.h"
#include "MorrowFeedback/resource_bundle_accessor.h"

#include <algorithm>
#include <any>
#include <cctype>

namespace morrow {

namespace {

// Spaces and line breaks alone are no comment.
bool isBlank(const std::string& text) {
    // Empty text also counts as blank, since all_of is true for an empty range. The unsigned char
    // parameter matters: isspace is undefined for negative values, which bytes of non-ASCII text
    // can be.
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// Falls back to 0, meaning no shift, when the height is absent or not stored as a double; the
// pointer form of any_cast gives null on another type instead of throwing.
double keyboardHeight(const kit::Notification& notification) {
    auto it = notification.userInfo.find("height");
    if (it == notification.userInfo.end()) return 0;
    if (const auto* height = std::any_cast<double>(&it->second)) return *height;
    return 0;
}

} // namespace

void MorrowFeedbackViewController::viewDidLoad() {
    auto self = std::dynamic_pointer_cast<MorrowFeedbackViewController>(shared_from_this());
    // The closures below are kept by objects the form itself holds or subscribes to, so they
    // capture a weak pointer; a strong one could keep the form alive after it closes.
    std::weak_ptr<MorrowFeedbackViewController> weak = self;
    // A form without a configuration still loads, with the defaults of an empty one.
    const FeedbackConfig look = config.value_or(FeedbackConfig{});

    if (look.pageBackgroundColor) view().setBackgroundColor(*look.pageBackgroundColor);
    auto title = lblTitle();
    title->setText(look.pageTitle.value_or(""));
    if (look.titleFont) title->setFont(look.titleFont->name, look.titleFont->size);

    auto submit = btnSubmit();
    submit->setTitle(submitTitle);
    // The field starts at 10, so 12 applies only when the caller has cleared it.
    submit->setCornerRadius(look.cellCornerRadius.value_or(12));
    if (look.submitButtonFont) submit->setFont(look.submitButtonFont->name, look.submitButtonFont->size);
    setSubmitActive(false);
    submit->onTap([weak] {
        if (auto form = weak.lock()) form->btnSubmitTapped();
    });
    if (auto picture = moduleImagePath(closeImageName)) btnClose()->setImageFile(picture->string());
    btnClose()->onTap([weak] {
        if (auto form = weak.lock()) form->btnCloseTapped();
    });

    // Built once, before the list loads, because viewForHeader hands out these same two views.
    subjectHeader_ = makeHeader(selectSubjectHeader);
    commentHeaderView_ = makeHeader(commentHeader);

    auto list = tblList();
    kit::CollectionLayout layout;
    layout.showsSeparators = false;
    list->setLayout(layout);
    list->setAllowsMultipleSelection(false);
    list->registerCell(FeedbackOptionCell::reuseIdentifier,
                       [] { return std::make_shared<FeedbackOptionCell>(); });
    list->registerCell(CommentTableViewCell::reuseIdentifier,
                       [] { return std::make_shared<CommentTableViewCell>(); });
    list->setDataSource(self);
    list->setDelegate(self);

    auto page = pageTopConstraint();
    page->setConstant(0);
    auto& center = kit::NotificationCenter::defaultCenter();
    keyboardObservers_ +=
        center.observe(kit::keyboardWillShowNotification, [weak](const kit::Notification& note) {
            auto form = weak.lock();
            if (!form) return;
            form->isKeyboardShow = true;
            // A keyboard 300 high gives a constant of -300, which moves the page up by that much;
            // hiding returns it to 0.
            form->pageTopConstraint()->setConstant(-keyboardHeight(note), keyboardAnimationDuration);
        });
    keyboardObservers_ += center.observe(kit::keyboardWillHideNotification, [weak](const kit::Notification&) {
        auto form = weak.lock();
        if (!form) return;
        form->isKeyboardShow = false;
        form->pageTopConstraint()->setConstant(0, keyboardAnimationDuration);
    });
    // A tap anywhere puts the keyboard away; the touch still reaches the rows and buttons.
    view().addTapGesture(
        [weak] {
            if (auto form = weak.lock()) form->endEditing();
        },
        false);

    // Comes last, when the cell types, data source, delegate and headers are all in place.
    list->reloadData();
}

std::shared_ptr<kit::View> MorrowFeedbackViewController::makeHeader(const std::string& text) const {
    const FeedbackConfig look = config.value_or(FeedbackConfig{});
    auto header = std::make_shared<kit::View>("SectionHeader");
    auto label = std::make_shared<kit::Label>();
    label->setText(text);
    label->setTextColor(look.headerTitleColor.value_or(defaultHeaderColor()));
    if (look.headerLabelFont) label->setFont(look.headerLabelFont->name, look.headerLabelFont->size);
    header->addChild("headerLabel", label);
    return header;
}

// Changes colours only: the button can still be tapped while it looks inactive, which is why
// btnSubmitTapped does its own checks. A colour left unset keeps the current one.
void MorrowFeedbackViewController::setSubmitActive(bool active) {
    if (!config) return;
    auto submit = btnSubmit();
    auto background =
        active ? config->submitButtonActiveBackgroundColor : config->submitButtonDeactiveBackgroundColor;
    auto text = active ? config->submitButtonActiveTextColor : config->submitButtonDeactiveTextColor;
    if (background) submit->setBackgroundColor(*background);
    if (text) submit->setTitleColor(*text);
}

void MorrowFeedbackViewController::btnCloseTapped() {
    dismiss(true);
}

std::string MorrowFeedbackViewController::mailBody() const {
    std::string subject = selectedFeedback ? selectedFeedback->title : "";
    std::string info = config ? config->mailInfo.value_or("") : "";
    // Subject "Crash", comment "It froze" and info "v2" give "Issue: Crash\nFeedback: It froze\n\n
    // v2". A missing part becomes empty text while its label stays.
    return "Issue: " + subject + "\nFeedback: " + comment.value_or("") + "\n\n " + info;
}

void MorrowFeedbackViewController::btnSubmitTapped() {
    if (!selectedFeedback) {
        showAlert(noSubjectAlert, "");
        return;
    }
    // The comment is unset until the first change and may later be only spaces; both cases stop
    // here.
    if (!comment || isBlank(*comment)) {
        showAlert(noCommentAlert, "");
        return;
    }
    if (composing_) return;
    auto mail = kit::Services::current().mailComposer;
    if (!mail || !mail->canSendMail()) {
        showAlert(noMailTitle, noMailMessage);
        return;
    }
    // Set before compose, so that a failure reported during the call itself would still end with
    // the flag cleared.
    composing_ = true;
    kit::MailDraft draft;
    draft.recipients = {config ? config->feedbackMailAddress : ""};
    draft.subject = config ? config->subjectText.value_or("") : "";
    draft.body = mailBody();
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    mail->compose(draft, [weak](kit::MailComposeResult result) {
        if (auto form = std::dynamic_pointer_cast<MorrowFeedbackViewController>(weak.lock()))
            form->mailComposerFinished(result);
    });
}

void MorrowFeedbackViewController::mailComposerFinished(kit::MailComposeResult result) {
    // A mail program that could not even open leaves the form as it was, so nothing typed is lost.
    if (result == kit::MailComposeResult::failed) {
        // Lets Submit work again. On the other path the flag stays set, so no second composer
        // opens while the form waits to close.
        composing_ = false;
        showAlert(noMailTitle, noMailMessage);
        return;
    }
    // Sent, saved or cancelled: the composer has gone; the form follows a moment later.
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    dismissAfterMail_ = kit::afterDelay(dismissDelayAfterMail, [weak] {
        if (auto form = weak.lock()) form->dismiss(true);
    });
}

void MorrowFeedbackViewController::showAlert(const std::string& title, const std::string& message) {
    auto alert = std::make_shared<kit::AlertController>(title, message, kit::AlertStyle::alert);
    alert->addAction({alertButtonTitle, kit::AlertActionStyle::defaultStyle, nullptr});
    present(alert, true);
}

int MorrowFeedbackViewController::numberOfItems(kit::CollectionView&, int section) {
    // Without a configuration the subject section is empty, but the comment row remains.
    if (section == subjectSection) return config ? static_cast<int>(config->feedbackTypes.size()) : 0;
    if (section == commentSection) return 1;
    return 0;
}

std::shared_ptr<kit::ReusableCell> MorrowFeedbackViewController::cellForItem(kit::CollectionView& list,
                                                                             kit::IndexPath indexPath) {
    if (indexPath.section == commentSection) {
        auto cell = list.dequeue<CommentTableViewCell>(CommentTableViewCell::reuseIdentifier, indexPath);
        if (cell)
            cell->delegate = std::dynamic_pointer_cast<CommentTableViewCellDelegate>(shared_from_this());
        return cell;
    }
    auto cell = list.dequeue<FeedbackOptionCell>(FeedbackOptionCell::reuseIdentifier, indexPath);
    if (cell && config && indexPath.item >= 0 &&
        indexPath.item < static_cast<int>(config->feedbackTypes.size())) {
        const auto& model = config->feedbackTypes[static_cast<std::size_t>(indexPath.item)];
        cell->configure(model, *config);
        // Selection is worked out from the stored row on each request, so a recycled cell gets the
        // right picture. Comparing rows rather than titles keeps two subjects with the same title
        // apart.
        bool chosen = selectedRow_ == indexPath.item;
        if (chosen) selectedCell = cell;
        cell->setSelected(chosen);
    }
    return cell;
}

void MorrowFeedbackViewController::didSelectItem(kit::CollectionView& list, kit::IndexPath indexPath) {
    if (indexPath.section != subjectSection) {
        // Touching the comment row changes nothing: the chosen subject stays chosen.
        list.deselectItem(indexPath, false);
        // Brings the list's own selection back in line with the stored row, if there is one.
        if (selectedRow_) list.selectItemProgrammatically({subjectSection, *selectedRow_}, false);
        return;
    }
    if (!config || indexPath.item < 0 || indexPath.item >= static_cast<int>(config->feedbackTypes.size()))
        return;
    selectedFeedback = config->feedbackTypes[static_cast<std::size_t>(indexPath.item)];
    selectedRow_ = indexPath.item;
    // The result can be null, for instance if the row has no cell; the choice is already stored,
    // and cellForItem marks the row when it is next requested.
    auto cell = std::dynamic_pointer_cast<FeedbackOptionCell>(list.cellForItem(indexPath));
    // Moving from row 0 to row 2 clears row 0's picture first. Tapping the chosen row again skips
    // this, as both pointers are the same cell.
    if (auto previous = selectedCell.lock(); previous && previous != cell) previous->setSelected(false);
    selectedCell = cell;
    if (cell) cell->setSelected(true);
}

std::optional<kit::Size> MorrowFeedbackViewController::sizeForItem(kit::CollectionView& list,
                                                                   kit::IndexPath indexPath) {
    double height = indexPath.section == commentSection ? commentRowHeight : optionRowHeight;
    return kit::Size{list.bounds().size.width, height};
}

double MorrowFeedbackViewController::heightForHeader(kit::CollectionView&, int section) {
    return section == subjectSection || section == commentSection ? headerHeight : 0;
}

std::shared_ptr<kit::View> MorrowFeedbackViewController::viewForHeader(kit::CollectionView&, int section) {
    if (section == subjectSection) return subjectHeader_;
    if (section == commentSection) return commentHeaderView_;
    return nullptr;
}

// Deleting everything stores an empty text rather than none, and the button goes back to its
// inactive colours. The subject plays no part in those colours.
void MorrowFeedbackViewController::commentDidChange(const std::string& text) {
    comment = text;
    setSubmitActive(!isBlank(text));
}

} // namespace morrow
