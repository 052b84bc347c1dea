#pragma once

#include "Kit/UI/ActivityIndicator.h"
#include "Kit/UI/View.h"

#include <map>
#include <set>

namespace kit {

// A reusable row or tile. Kinds add named parts with addChild; prepareForReuse resets them.
class ReusableCell : public View {
  public:
    explicit ReusableCell(std::string kind = "Cell") : View(std::move(kind)) {}
    [[nodiscard]] const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    virtual void prepareForReuse() {}
    // Set up once when the cell is first made (the layout's awake step).
    virtual void awakeFromNib() {}

    // The list marks the cell when its item is selected; kinds restyle themselves.
    [[nodiscard]] bool isSelected() const { return get("selected", false); }
    virtual void setSelected(bool selected) { set("selected", selected); }

  private:
    friend class CollectionView;
    std::string reuseIdentifier_;
};

class CollectionView;

class CollectionViewDataSource {
  public:
    virtual ~CollectionViewDataSource() = default;
    virtual int numberOfSections(CollectionView&) { return 1; }
    virtual int numberOfItems(CollectionView&, int section) = 0;
    virtual std::shared_ptr<ReusableCell> cellForItem(CollectionView&, IndexPath indexPath) = 0;
};

class CollectionViewDelegate {
  public:
    virtual ~CollectionViewDelegate() = default;
    virtual void didSelectItem(CollectionView&, IndexPath) {}
    virtual void didDeselectItem(CollectionView&, IndexPath) {}
    virtual void willDisplayCell(CollectionView&, ReusableCell&, IndexPath) {}
    virtual void didEndDisplayingCell(CollectionView&, ReusableCell&, IndexPath) {}
    // Size of an item (a list row: its height counts), when the screen decides it.
    virtual std::optional<Size> sizeForItem(CollectionView&, IndexPath) { return std::nullopt; }
    // A bar above a section; none, or a height of 0, shows no header.
    virtual double heightForHeader(CollectionView&, int /*section*/) { return 0; }
    virtual std::shared_ptr<View> viewForHeader(CollectionView&, int /*section*/) { return nullptr; }
};

enum class ScrollDirection { vertical, horizontal };

// How the items are laid out; the shell reads it from the properties ("layout").
struct CollectionLayout {
    ScrollDirection scrollDirection = ScrollDirection::vertical;
    double sectionInsetTop = 0, sectionInsetLeft = 0, sectionInsetBottom = 0, sectionInsetRight = 0;
    double minimumLineSpacing = 0;      // between rows (vertical) or columns (horizontal)
    double minimumInteritemSpacing = 0; // between items of one row or column
    double contentInsetBottom = 0;
    bool pagingEnabled = false;
    bool showsSeparators = false;
};

// A list (table) or grid (collection) of cells from a data source, with cell reuse and selection.
// The shell asks for the cells it shows (`cellForItem`) and gives back those it stops showing
// (`endDisplaying`); a reload asks the data source again. Properties: "layout", "autoScrollSpeed",
// "scrollTo", "dataRevision".
class CollectionView : public View {
  public:
    explicit CollectionView(std::string kind = "CollectionView") : View(std::move(kind)) {}

    void setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource) {
        dataSource_ = std::move(dataSource);
    }
    void setDelegate(std::weak_ptr<CollectionViewDelegate> delegate) { delegate_ = std::move(delegate); }

    using CellFactory = std::function<std::shared_ptr<ReusableCell>()>;
    void registerCell(const std::string& identifier, CellFactory factory) {
        factories_[identifier] = std::move(factory);
    }
    // The reuse identifiers registered so far (the layout test loads a cell of each kind).
    [[nodiscard]] std::vector<std::string> registeredCellIdentifiers() const {
        std::vector<std::string> identifiers;
        for (const auto& [identifier, factory] : factories_)
            identifiers.push_back(identifier);
        return identifiers;
    }

    // A recycled cell of that identifier (after prepareForReuse) or a new one.
    std::shared_ptr<ReusableCell> dequeueReusableCell(const std::string& identifier, IndexPath indexPath);
    template <typename T> std::shared_ptr<T> dequeue(const std::string& identifier, IndexPath indexPath) {
        return std::dynamic_pointer_cast<T>(dequeueReusableCell(identifier, indexPath));
    }

    void setLayout(const CollectionLayout& layout);
    [[nodiscard]] const CollectionLayout& layout() const { return layout_; }

    // Asks the data source again for everything shown; the selection is cleared.
    void reloadData();
    // Asks again for these items only (when shown).
    void reloadItems(const std::vector<IndexPath>& indexPaths);
    // Stamped by every reload, so the shell knows to ask again.
    [[nodiscard]] std::uint64_t dataRevision() const { return dataRevision_; }

    [[nodiscard]] int numberOfSections();
    [[nodiscard]] int numberOfItems(int section);
    [[nodiscard]] bool contains(IndexPath indexPath);
    // The cell shown at that index (made and configured on first request), or none outside the data.
    std::shared_ptr<ReusableCell> cellForItem(IndexPath indexPath);
    // The cell at that index only if it is shown now.
    [[nodiscard]] std::shared_ptr<ReusableCell> visibleCell(IndexPath indexPath) const;
    [[nodiscard]] std::vector<IndexPath> indexPathsForVisibleItems() const;
    // The shell stops showing that index: its cell goes back for reuse.
    void endDisplaying(IndexPath indexPath);
    [[nodiscard]] std::vector<IndexPath> indexPaths();
    [[nodiscard]] std::optional<Size> sizeForItem(IndexPath indexPath);
    // The header of a section, with its height; none when the section shows no header.
    [[nodiscard]] std::optional<std::pair<std::shared_ptr<View>, double>> header(int section);

    // Selection. `selectItem` is the user's touch: it selects (single selection drops the earlier
    // one) and tells the delegate. The programmatic forms tell nobody, as on the phone.
    void selectItem(IndexPath indexPath);
    void selectItemProgrammatically(IndexPath indexPath, bool animated);
    void deselectItem(IndexPath indexPath, bool animated);
    [[nodiscard]] std::vector<IndexPath> indexPathsForSelectedItems() const;
    void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
    void setAllowsMultipleSelection(bool allows) { allowsMultipleSelection_ = allows; }

    void scrollToItem(IndexPath indexPath, bool animated = true);
    // Keeps the content drifting along the scroll direction, `pointsPerSecond` (0 stops it); the
    // user can still scroll. The shell runs it only while the list is shown.
    void setAutoScrollSpeed(double pointsPerSecond) { set("autoScrollSpeed", pointsPerSecond); }
    [[nodiscard]] double autoScrollSpeed() const { return get("autoScrollSpeed", 0.0); }

    void setRefreshControl(std::shared_ptr<RefreshControl> control) {
        refresh_ = std::move(control);
        addChild("refreshControl", refresh_);
    }
    [[nodiscard]] const std::shared_ptr<RefreshControl>& refreshControl() const { return refresh_; }

  private:
    void markSelected(IndexPath indexPath, bool selected);
    void recycle(IndexPath indexPath, const std::shared_ptr<ReusableCell>& cell);

    std::weak_ptr<CollectionViewDataSource> dataSource_;
    std::weak_ptr<CollectionViewDelegate> delegate_;
    std::map<std::string, CellFactory> factories_;
    std::map<std::string, std::vector<std::shared_ptr<ReusableCell>>> reusePool_;
    std::map<IndexPath, std::shared_ptr<ReusableCell>> visible_;
    std::set<IndexPath> selected_;
    std::shared_ptr<RefreshControl> refresh_;
    CollectionLayout layout_;
    std::uint64_t dataRevision_ = 0;
    std::uint64_t scrollRequests_ = 0;
    bool allowsSelection_ = true;
    bool allowsMultipleSelection_ = false;
};

class TableView : public CollectionView {
  public:
    TableView() : CollectionView("TableView") {}
};

using CollectionViewCell = ReusableCell;
using TableViewCell = ReusableCell;

} // namespace kit
