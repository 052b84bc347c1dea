/*
 * Keeps a sliding window of rows over the flow layout of a kit list, so cells exist only for
 * entries near the visible area. setViewport brings in scrolling and resizing, sync brings in
 * changes of the kit list. A new size, new data or new layout properties run relayout and then
 * updateWindow with a refresh, while a plain scroll only moves the window. rows_ is one unbroken
 * run of layout entries starting at first_, so an entry number minus first_ gives its row number.
 */
#include "Shell/CollectionModel.h"

#include "Kit/UI/CollectionView.h"
#include "Shell/OutletObject.h"
#include "Shell/SyncRequest.h"

#include <QQmlEngine>
#include <algorithm>

namespace shell {

namespace {
// Rows are made this far beyond the visible area (at least), so a short scroll finds them ready.
constexpr double windowMargin = 120;
// A list row or grid tile whose screen gives no size.
constexpr double defaultRowHeight = 44;
constexpr double defaultItemSide = 50;
} // namespace

CollectionModel::CollectionModel(OutletObject* owner) : QAbstractListModel(owner), owner_(owner) {
    // The QML garbage collector must not delete the model; its life ends with the outlet, which is
    // its QObject parent.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    sync();
}

// Rows are released here because the QObject destructor would only delete their objects, without
// telling a list that is still alive that its cells are no longer displayed.
CollectionModel::~CollectionModel() {
    releaseAll();
}

// Null when the outlet's view is missing or is not a collection; sync() then leaves the model
// empty.
std::shared_ptr<kit::CollectionView> CollectionModel::listView() const {
    return std::dynamic_pointer_cast<kit::CollectionView>(owner_->view());
}

int CollectionModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QHash<int, QByteArray> CollectionModel::roleNames() const {
    return {{CellRole, "cell"},
            {KindRole, "kind"},
            {SectionRole, "section"},
            {ItemRole, "item"},
            {CellXRole, "cellX"},
            {CellYRole, "cellY"},
            {CellWidthRole, "cellWidth"},
            {CellHeightRole, "cellHeight"},
            {ReuseIdentifierRole, "reuseIdentifier"}};
}

QVariant CollectionModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const auto& row = rows_[static_cast<std::size_t>(index.row())];
    // relayout() replaces layout_ before updateWindow() trims the rows, so a row may briefly name
    // an entry past the end of a shorter layout.
    if (static_cast<std::size_t>(row.entry) >= layout_.entries.size()) return {};
    const auto& entry = layout_.entries[static_cast<std::size_t>(row.entry)];
    switch (role) {
    case CellRole:
        return QVariant::fromValue(row.object);
    case KindRole:
        return entry.item < 0 ? QStringLiteral("header") : QStringLiteral("cell");
    case SectionRole:
        return entry.section;
    case ItemRole:
        return entry.item;
    case CellXRole:
        return entry.x;
    case CellYRole:
        return entry.y;
    case CellWidthRole:
        return entry.width;
    case CellHeightRole:
        return entry.height;
    case ReuseIdentifierRole:
        if (auto cell = std::dynamic_pointer_cast<kit::ReusableCell>(row.object->view()))
            return QString::fromStdString(cell->reuseIdentifier());
        return QString();
    default:
        return {};
    }
}

// Rebuilds spec_, headers_, itemCount_ and layout_ but leaves rows_ alone. Their entry numbers
// still belong to the old layout, so updateWindow(true) has to follow at once. The viewport size
// in spec_ comes from setViewport(), not from the list.
void CollectionModel::relayout(kit::CollectionView& list) {
    const auto& layout = list.layout();
    spec_.horizontal = layout.scrollDirection == kit::ScrollDirection::horizontal;
    spec_.table = list.kind() == "TableView";
    spec_.insetTop = layout.sectionInsetTop;
    spec_.insetLeft = layout.sectionInsetLeft;
    spec_.insetBottom = layout.sectionInsetBottom;
    spec_.insetRight = layout.sectionInsetRight;
    spec_.lineSpacing = layout.minimumLineSpacing;
    spec_.interitemSpacing = layout.minimumInteritemSpacing;
    spec_.contentInsetBottom = layout.contentInsetBottom;

    std::vector<FlowSection> sections;
    headers_.clear();
    itemCount_ = 0;
    int sectionCount = list.numberOfSections();
    for (int s = 0; s < sectionCount; ++s) {
        FlowSection section;
        if (auto header = list.header(s)) {
            headers_.push_back(header->first);
            section.headerExtent = header->second;
        } else {
            // The null placeholder keeps headers_ indexed by section number, which pointRow()
            // relies on.
            headers_.push_back(nullptr);
        }
        // A negative count becomes zero; the cast in reserve() would otherwise turn it into a huge
        // size.
        int count = std::max(0, list.numberOfItems(s));
        section.itemSizes.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            // The list's own size wins. Without one, a table 320 wide gets a row of 320 by 44, and
            // a grid gets a tile of 50 by 50.
            auto size = list.sizeForItem({s, i});
            if (size)
                section.itemSizes.emplace_back(size->width, size->height);
            else if (spec_.table)
                section.itemSizes.emplace_back(spec_.width, defaultRowHeight);
            else
                section.itemSizes.emplace_back(defaultItemSide, defaultItemSide);
        }
        itemCount_ += count;
        sections.push_back(std::move(section));
    }
    layout_ = layoutFlow(spec_, sections);
}

// The entry must exist in the current layout_. The cell is fetched right away, so a row is made
// only when it enters the window.
CollectionModel::Row CollectionModel::makeRow(int entry) {
    Row row;
    row.entry = entry;
    row.object = new OutletObject(QString::number(entry), owner_->name(), this);
    pointRow(row);
    return row;
}

// Looks the entry up in the current layout, so after a relayout the same row object may receive
// another item, or a header in place of a cell.
void CollectionModel::pointRow(Row& row) {
    const auto& entry = layout_.entries[static_cast<std::size_t>(row.entry)];
    if (entry.item < 0) {
        row.object->point(headers_[static_cast<std::size_t>(entry.section)], true);
        return;
    }
    auto list = list_.lock();
    row.object->point(list ? list->cellForItem({entry.section, entry.item}) : nullptr);
}

// Leaves row.object null, so the caller has to erase the row before anyone reads its data again.
void CollectionModel::releaseRow(Row& row) {
    // Lists inside the row give their cells back now, not when the row's object is finally deleted:
    // by then the same kit cell may be shown again by a new row whose lists hold those cells.
    auto cell = row.object->view();
    row.object->point(nullptr);
    // After a relayout the entry can lie beyond the new layout; there is then no item to report
    // and only the object is let go. Headers are not reported either.
    if (static_cast<std::size_t>(row.entry) < layout_.entries.size()) {
        const auto& entry = layout_.entries[static_cast<std::size_t>(row.entry)];
        if (auto list = list_.lock(); list && cell && entry.item >= 0)
            list->endDisplaying({entry.section, entry.item});
    }
    // Deletion waits for the event loop, because QML delegates may still refer to the object while
    // the removal is being announced.
    row.object->deleteLater();
    row.object = nullptr;
}

void CollectionModel::releaseAll() {
    for (auto& row : rows_)
        if (row.object) releaseRow(row);
}

// Moves the window in a fixed order: trim the front, trim the back, refresh what stays, then grow
// at both ends. Trimming first means the refresh touches only entries of the new range. With
// entries 10 to 19 shown and 15 to 24 wanted, five rows leave at the front, five stay and five are
// added at the end. refreshAll is needed after a relayout, when the surviving entries may stand
// for other items.
void CollectionModel::updateWindow(bool refreshAll) {
    int newFirst = 0, newLast = 0;
    // A list without a size yet shows nothing: its screen cannot size items for it.
    if (hasViewport_ && spec_.width > 0 && spec_.height > 0 && list_.lock()) {
        double start = spec_.horizontal ? viewX_ : viewY_;
        double extent = spec_.horizontal ? spec_.width : spec_.height;
        // Half a viewport on each side, but at least 120. A list 800 high scrolled to 1000 covers
        // 600 to 2200; one 200 high uses 120.
        double margin = std::max(windowMargin, extent / 2);
        std::tie(newFirst, newLast) = layout_.range(start - margin, start + extent + margin);
    }
    const int oldFirst = first_;
    const int oldLast = first_ + static_cast<int>(rows_.size());

    // Ranges exclude their end, so entries 0 to 9 and a window starting at 10 do not overlap and
    // all rows are replaced. An empty window of 0 to 0 also ends here when first_ is 0, which
    // clears the model.
    if (rows_.empty() || newLast <= oldFirst || newFirst >= oldLast) {
        if (!rows_.empty()) {
            beginRemoveRows({}, 0, static_cast<int>(rows_.size()) - 1);
            releaseAll();
            rows_.clear();
            endRemoveRows();
        }
        first_ = newFirst;
        if (newLast > newFirst) {
            beginInsertRows({}, 0, newLast - newFirst - 1);
            for (int entry = newFirst; entry < newLast; ++entry)
                rows_.push_back(makeRow(entry));
            endInsertRows();
        }
        return;
    }
    if (newFirst > oldFirst) {
        int count = newFirst - oldFirst;
        beginRemoveRows({}, 0, count - 1);
        for (int i = 0; i < count; ++i)
            releaseRow(rows_[static_cast<std::size_t>(i)]);
        rows_.erase(rows_.begin(), rows_.begin() + count);
        first_ = newFirst;
        endRemoveRows();
    }
    if (newLast < oldLast) {
        // Counted from first_, which the front trim may have moved. Going from entries 10 to 19 to
        // entries 12 to 16 gives from = 5, and rows 5 to 7 go.
        int from = newLast - first_;
        beginRemoveRows({}, from, static_cast<int>(rows_.size()) - 1);
        for (auto i = static_cast<std::size_t>(from); i < rows_.size(); ++i)
            releaseRow(rows_[i]);
        rows_.erase(rows_.begin() + from, rows_.end());
        endRemoveRows();
    }
    if (refreshAll && !rows_.empty()) {
        for (auto& row : rows_)
            pointRow(row);
        emit dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1));
    }
    if (newFirst < first_) {
        int count = first_ - newFirst;
        beginInsertRows({}, 0, count - 1);
        // Collected apart so that the new rows enter in ascending order with a single insert.
        std::vector<Row> made;
        for (int entry = newFirst; entry < first_; ++entry)
            made.push_back(makeRow(entry));
        rows_.insert(rows_.begin(), made.begin(), made.end());
        first_ = newFirst;
        endInsertRows();
    }
    // Read again from first_ and rows_, since the steps above may have changed both.
    int last = first_ + static_cast<int>(rows_.size());
    if (newLast > last) {
        beginInsertRows({}, static_cast<int>(rows_.size()),
                        static_cast<int>(rows_.size()) + newLast - last - 1);
        for (int entry = last; entry < newLast; ++entry)
            rows_.push_back(makeRow(entry));
        endInsertRows();
    }
}

void CollectionModel::setViewport(qreal x, qreal y, qreal width, qreal height) {
    width = std::max<qreal>(0, width);
    height = std::max<qreal>(0, height);
    // The first call counts as a resize whatever its size, because nothing has been shown until
    // then.
    bool resized = !hasViewport_ || width != spec_.width || height != spec_.height;
    hasViewport_ = true;
    viewX_ = x;
    viewY_ = y;
    if (resized) {
        spec_.width = width;
        spec_.height = height;
        // spec_ must hold the new size before this call, as default table rows and the flow both
        // use it.
        if (auto list = list_.lock()) relayout(*list);
        updateWindow(true);
        // Told only once the rows match the new layout: QML may scroll (and so ask again) in answer.
        emit geometryChanged();
        // A scroll request that came before the first viewport was left unanswered and can be met
        // now.
        followScrollRequest();
        return;
    }
    updateWindow(false);
}

void CollectionModel::select(int section, int item) {
    if (auto list = list_.lock()) list->selectItem({section, item});
    requestSync();
}

// Searches the whole layout, not just rows_, so items outside the window have a place too.
QVariantMap CollectionModel::itemRect(int section, int item) const {
    int entry = layout_.entryOf(section, item);
    if (entry < 0) return {};
    const auto& place = layout_.entries[static_cast<std::size_t>(entry)];
    return {{"x", place.x}, {"y", place.y}, {"width", place.width}, {"height", place.height}};
}

// Publishes the list's "scrollTo" property once per sequence number. scrollSequence_ starts at 0,
// so a first request without a sequence, or with 0, is ignored.
void CollectionModel::followScrollRequest() {
    auto list = list_.lock();
    if (!list || !hasViewport_) return;
    const auto& props = list->properties();
    auto it = props.find("scrollTo");
    if (it == props.end() || !it->is_object()) return;
    auto sequence = it->value("sequence", std::uint64_t{0});
    if (sequence == scrollSequence_) return;
    int entry = layout_.entryOf(it->value("section", 0), it->value("item", 0));
    // The sequence is not yet recorded here, so a request for an item that does not exist yet is
    // tried again at the next sync.
    if (entry < 0) return;
    scrollSequence_ = sequence;
    const auto& place = layout_.entries[static_cast<std::size_t>(entry)];
    // The item is brought to the middle of the list, as far as the content allows.
    auto clampTo = [](double value, double high) { return std::clamp(value, 0.0, std::max(0.0, high)); };
    double x = 0, y = 0;
    if (spec_.horizontal)
        x = clampTo(place.x + place.width / 2 - spec_.width / 2, layout_.contentWidth - spec_.width);
    else
        y = clampTo(place.y + place.height / 2 - spec_.height / 2, layout_.contentHeight - spec_.height);
    scrollRequest_ = {{"x", x},
                      {"y", y},
                      {"animated", it->value("animated", true)},
                      {"sequence", static_cast<double>(sequence)}};
    emit scrollRequestChanged();
}

void CollectionModel::sync() {
    auto list = listView();
    // Both tests are needed. The weak pointer exposes a new list allocated at a dead one's
    // address; the raw pointer exposes a list that died and left nothing behind, where both shared
    // pointers are null.
    if (list.get() != mirrored_ || list_.lock() != list) {
        // Another list behind the same outlet (a cell given to another row): start afresh.
        beginResetModel();
        // Must come before list_ and layout_ are replaced: releaseRow() uses them to give the
        // cells back to the old list.
        releaseAll();
        rows_.clear();
        first_ = 0;
        mirrored_ = list.get();
        list_ = list;
        dataRevision_ = ~0ull;
        layoutProps_ = nullptr;
        scrollSequence_ = 0;
        layout_ = {};
        headers_.clear();
        itemCount_ = 0;
        endResetModel();
        emit geometryChanged();
    }
    if (!list) return;
    const auto& props = list->properties();
    auto layoutIt = props.find("layout");
    // A missing "layout" compares as JSON null, the value the reset above stores. The const
    // reference keeps the temporary alive to the end of the function.
    const nlohmann::json& layoutProps = layoutIt == props.end() ? nlohmann::json() : *layoutIt;
    if (list->dataRevision() != dataRevision_ || layoutProps != layoutProps_) {
        dataRevision_ = list->dataRevision();
        layoutProps_ = layoutProps;
        relayout(*list);
        updateWindow(true);
        emit geometryChanged();
    } else {
        // The items and places are the same, but the content of each cell may have changed.
        for (auto& row : rows_)
            row.object->sync();
    }
    followScrollRequest();
}

} // namespace shell
