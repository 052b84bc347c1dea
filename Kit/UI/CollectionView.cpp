/*
 * Keeps the cells on show, a pool of spare ones for each reuse identifier, and the selected index
 * paths. A request for a cell goes to the data source, which usually calls back into
 * dequeueReusableCell. The cell then counts as visible until the shell gives it back or a reload
 * takes it, and returns to its pool. Selection is held by index path and not by cell, so it
 * outlasts a cell that scrolls away; a full reload clears it. The data source and delegate are
 * held weakly, and the list acts as empty once the data source is gone.
 */
#include "Kit/UI/CollectionView.h"

#include <stdexcept>

namespace kit {

// The last cell pooled is taken first. A registered factory runs only when the pool is empty, and
// an identifier without one throws logic_error at that point.
std::shared_ptr<ReusableCell> CollectionView::dequeueReusableCell(const std::string& identifier, IndexPath) {
    auto& pool = reusePool_[identifier];
    if (!pool.empty()) {
        auto cell = pool.back();
        pool.pop_back();
        // Removes the mark left by the item the cell showed before; cellForItem sets it again if
        // the new item is selected.
        cell->setSelected(false);
        cell->prepareForReuse();
        return cell;
    }
    auto factory = factories_.find(identifier);
    if (factory == factories_.end())
        throw std::logic_error("no cell registered for reuse identifier " + identifier);
    auto cell = factory->second();
    // Set before awakeFromNib, so the cell can already read its identifier there. recycle uses it
    // later to choose the pool.
    cell->reuseIdentifier_ = identifier;
    cell->awakeFromNib();
    return cell;
}

void CollectionView::setLayout(const CollectionLayout& layout) {
    layout_ = layout;
    set("layout", {{"scrollDirection",
                    layout.scrollDirection == ScrollDirection::horizontal ? "horizontal" : "vertical"},
                   {"sectionInsetTop", layout.sectionInsetTop},
                   {"sectionInsetLeft", layout.sectionInsetLeft},
                   {"sectionInsetBottom", layout.sectionInsetBottom},
                   {"sectionInsetRight", layout.sectionInsetRight},
                   {"minimumLineSpacing", layout.minimumLineSpacing},
                   {"minimumInteritemSpacing", layout.minimumInteritemSpacing},
                   {"contentInsetBottom", layout.contentInsetBottom},
                   {"pagingEnabled", layout.pagingEnabled},
                   {"showsSeparators", layout.showsSeparators}});
}

void CollectionView::recycle(IndexPath indexPath, const std::shared_ptr<ReusableCell>& cell) {
    // The delegate hears first, while the cell is not yet in the pool and so cannot be handed out
    // for another item during the call.
    if (auto delegate = delegate_.lock()) delegate->didEndDisplayingCell(*this, *cell, indexPath);
    reusePool_[cell->reuseIdentifier()].push_back(cell);
}

void CollectionView::reloadData() {
    // Everything shown goes back to the pool; the shell asks the data source again.
    auto shown = std::exchange(visible_, {});
    for (auto& [indexPath, cell] : shown)
        recycle(indexPath, cell);
    // Index paths may name other items after a reload, so the old selection is dropped. The
    // delegate gets no didDeselectItem for it.
    selected_.clear();
    // A new stamp tells the shell to ask for its cells again; the shown ones are already gone from
    // visible_, so those requests reach the data source.
    dataRevision_ = UIChanges::mark();
    set("dataRevision", dataRevision_);
}

// The selection is kept, unlike in reloadData, so a selected item gets its mark back when its cell
// is made again.
void CollectionView::reloadItems(const std::vector<IndexPath>& indexPaths) {
    bool any = false;
    for (const auto& indexPath : indexPaths) {
        auto it = visible_.find(indexPath);
        // Skips items not on show, and also a path listed twice, since its first turn removed it.
        // If nothing was on show, the revision stays as it is.
        if (it == visible_.end()) continue;
        auto cell = it->second;
        visible_.erase(it);
        recycle(indexPath, cell);
        any = true;
    }
    if (!any) return;
    dataRevision_ = UIChanges::mark();
    set("dataRevision", dataRevision_);
}

int CollectionView::numberOfSections() {
    auto dataSource = dataSource_.lock();
    return dataSource ? dataSource->numberOfSections(*this) : 0;
}

int CollectionView::numberOfItems(int section) {
    auto dataSource = dataSource_.lock();
    return dataSource ? dataSource->numberOfItems(*this, section) : 0;
}

// The section is checked before its items are counted, so the data source is not asked here about
// a section it does not have. With 2 sections of 3 items, section 1 item 2 is inside, while item 3
// or section 2 is not.
bool CollectionView::contains(IndexPath indexPath) {
    return indexPath.section >= 0 && indexPath.section < numberOfSections() && indexPath.item >= 0 &&
           indexPath.item < numberOfItems(indexPath.section);
}

// Covers the whole data, shown or not, section by section; it makes no cells.
std::vector<IndexPath> CollectionView::indexPaths() {
    std::vector<IndexPath> result;
    int sections = numberOfSections();
    for (int section = 0; section < sections; ++section) {
        int items = numberOfItems(section);
        for (int item = 0; item < items; ++item)
            result.push_back({section, item});
    }
    return result;
}

std::shared_ptr<ReusableCell> CollectionView::cellForItem(IndexPath indexPath) {
    // A cell already on show is returned as it is, without asking the data source, so repeated
    // requests do not configure it again. Changed data appears only after a reload.
    if (auto it = visible_.find(indexPath); it != visible_.end()) return it->second;
    auto dataSource = dataSource_.lock();
    if (!dataSource || !contains(indexPath)) return nullptr;
    auto cell = dataSource->cellForItem(*this, indexPath);
    if (!cell) return nullptr;
    adopt(*this, *cell);
    // Recorded and marked before the delegate is told, so in willDisplayCell the cell already
    // counts as visible and shows its selection.
    visible_[indexPath] = cell;
    if (selected_.contains(indexPath)) cell->setSelected(true);
    if (auto delegate = delegate_.lock()) delegate->willDisplayCell(*this, *cell, indexPath);
    return cell;
}

std::shared_ptr<ReusableCell> CollectionView::visibleCell(IndexPath indexPath) const {
    auto it = visible_.find(indexPath);
    return it == visible_.end() ? nullptr : it->second;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const {
    std::vector<IndexPath> result;
    for (const auto& [indexPath, cell] : visible_)
        result.push_back(indexPath);
    return result;
}

// Does nothing for an index not on show, so giving back the same one twice cannot put its cell in
// the pool twice.
void CollectionView::endDisplaying(IndexPath indexPath) {
    auto it = visible_.find(indexPath);
    if (it == visible_.end()) return;
    auto cell = it->second;
    visible_.erase(it);
    recycle(indexPath, cell);
}

std::optional<Size> CollectionView::sizeForItem(IndexPath indexPath) {
    auto delegate = delegate_.lock();
    // No value, whether for want of a delegate or by its choice, means the screen does not decide
    // the size.
    return delegate ? delegate->sizeForItem(*this, indexPath) : std::nullopt;
}

std::optional<std::pair<std::shared_ptr<View>, double>> CollectionView::header(int section) {
    auto delegate = delegate_.lock();
    if (!delegate) return std::nullopt;
    double height = delegate->heightForHeader(*this, section);
    // The height is asked first, so a section without a header never has a view made for it.
    if (height <= 0) return std::nullopt;
    auto view = delegate->viewForHeader(*this, section);
    if (!view) return std::nullopt;
    return std::make_pair(view, height);
}

// Shared by the touch and the programmatic forms. It changes the set and the cell, if one is
// shown, and leaves telling the delegate to the caller; a cell made later reads the set in
// cellForItem.
void CollectionView::markSelected(IndexPath indexPath, bool selected) {
    if (selected)
        selected_.insert(indexPath);
    else
        selected_.erase(indexPath);
    if (auto cell = visibleCell(indexPath)) cell->setSelected(selected);
    touch();
}

void CollectionView::selectItem(IndexPath indexPath) {
    if (!canReceiveTouches() || !allowsSelection_ || !contains(indexPath)) return;
    auto delegate = delegate_.lock();
    if (!allowsMultipleSelection_) {
        // A copy, because markSelected erases from selected_ during the loop and the delegate may
        // change it too.
        auto earlier = selected_;
        for (const auto& other : earlier) {
            // The touched item is left alone. With item 2 selected, a touch on item 5 reports 2
            // deselected and then 5 selected; a second touch on 5 only reports 5 selected again.
            // With multiple selection, a touch likewise does not deselect an item already chosen.
            if (other == indexPath) continue;
            markSelected(other, false);
            if (delegate) delegate->didDeselectItem(*this, other);
        }
    }
    markSelected(indexPath, true);
    if (delegate) delegate->didSelectItem(*this, indexPath);
}

// Works even when selection by touch is turned off or the view takes no touches; only an index
// outside the data is refused.
void CollectionView::selectItemProgrammatically(IndexPath indexPath, bool /*animated*/) {
    if (!contains(indexPath)) return;
    if (!allowsMultipleSelection_)
        for (auto other : std::set<IndexPath>(selected_))
            if (other != indexPath) markSelected(other, false);
    markSelected(indexPath, true);
}

void CollectionView::deselectItem(IndexPath indexPath, bool /*animated*/) {
    // The check avoids marking a change for an item that was not selected.
    if (selected_.contains(indexPath)) markSelected(indexPath, false);
}

std::vector<IndexPath> CollectionView::indexPathsForSelectedItems() const {
    return {selected_.begin(), selected_.end()};
}

void CollectionView::scrollToItem(IndexPath indexPath, bool animated) {
    // The sequence makes a second request for the same item a change the shell sees.
    set("scrollTo", {{"section", indexPath.section},
                     {"item", indexPath.item},
                     {"animated", animated},
                     {"sequence", ++scrollRequests_}});
}

} // namespace kit
