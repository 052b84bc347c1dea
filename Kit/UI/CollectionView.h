#pragma once

#include "Kit/UI/ActivityIndicator.h"
#include "Kit/UI/View.h"

#include <map>

namespace kit {

// A reusable row or tile. Kinds add named parts with addChild; prepareForReuse resets them.
class ReusableCell : public View {
public:
    explicit ReusableCell(std::string kind = "Cell") : View(std::move(kind)) {}
    [[nodiscard]] const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    virtual void prepareForReuse() {}
    // Set up once when the cell is first made (the layout's awake step).
    virtual void awakeFromNib() {}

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
    virtual void willDisplayCell(CollectionView&, ReusableCell&, IndexPath) {}
    // Size of an item, when the screen decides it.
    virtual std::optional<Size> sizeForItem(CollectionView&, IndexPath) { return std::nullopt; }
};

// A list (table) or grid (collection) of cells from a data source, with cell reuse and selection.
// The shell shows the cells of every index the data source offers.
class CollectionView : public View {
public:
    explicit CollectionView(std::string kind = "CollectionView") : View(std::move(kind)) {}

    void setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource) { dataSource_ = std::move(dataSource); }
    void setDelegate(std::weak_ptr<CollectionViewDelegate> delegate) { delegate_ = std::move(delegate); }

    using CellFactory = std::function<std::shared_ptr<ReusableCell>()>;
    void registerCell(const std::string& identifier, CellFactory factory) { factories_[identifier] = std::move(factory); }

    // A recycled cell of that identifier (after prepareForReuse) or a new one.
    std::shared_ptr<ReusableCell> dequeueReusableCell(const std::string& identifier, IndexPath indexPath);
    template <typename T>
    std::shared_ptr<T> dequeue(const std::string& identifier, IndexPath indexPath) {
        return std::dynamic_pointer_cast<T>(dequeueReusableCell(identifier, indexPath));
    }

    // Asks the data source again for everything shown.
    void reloadData();
    [[nodiscard]] int numberOfSections();
    [[nodiscard]] int numberOfItems(int section);
    // The cell shown at that index (made on demand), or none outside the data.
    std::shared_ptr<ReusableCell> cellForItem(IndexPath indexPath);
    [[nodiscard]] std::vector<IndexPath> indexPaths();

    // The user touches an item.
    void selectItem(IndexPath indexPath);
    void scrollToItem(IndexPath indexPath) { set("scrollTo", {indexPath.section, indexPath.item}); }

    void setRefreshControl(std::shared_ptr<RefreshControl> control) {
        refresh_ = std::move(control);
        addChild("refreshControl", refresh_);
    }
    [[nodiscard]] const std::shared_ptr<RefreshControl>& refreshControl() const { return refresh_; }
    // The cells now on screen, made for the shell. Cells leaving are kept for reuse.
    nlohmann::json snapshotItems();

private:
    std::weak_ptr<CollectionViewDataSource> dataSource_;
    std::weak_ptr<CollectionViewDelegate> delegate_;
    std::map<std::string, CellFactory> factories_;
    std::map<std::string, std::vector<std::shared_ptr<ReusableCell>>> reusePool_;
    std::map<IndexPath, std::shared_ptr<ReusableCell>> visible_;
    std::shared_ptr<RefreshControl> refresh_;
};

class TableView : public CollectionView {
public:
    TableView() : CollectionView("TableView") {}
};

using CollectionViewCell = ReusableCell;
using TableViewCell = ReusableCell;

} // namespace kit
