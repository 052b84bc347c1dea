#include "Kit/UI/CollectionView.h"

#include <stdexcept>

namespace kit {

std::shared_ptr<ReusableCell> CollectionView::dequeueReusableCell(const std::string& identifier, IndexPath) {
    auto& pool = reusePool_[identifier];
    if (!pool.empty()) {
        auto cell = pool.back();
        pool.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    auto factory = factories_.find(identifier);
    if (factory == factories_.end())
        throw std::logic_error("no cell registered for reuse identifier " + identifier);
    auto cell = factory->second();
    cell->reuseIdentifier_ = identifier;
    cell->awakeFromNib();
    return cell;
}

void CollectionView::reloadData() {
    // Everything shown goes back to the pool; the next look asks the data source again.
    for (auto& [indexPath, cell] : visible_) reusePool_[cell->reuseIdentifier()].push_back(cell);
    visible_.clear();
    set("reloads", get("reloads", 0) + 1);
}

int CollectionView::numberOfSections() {
    auto dataSource = dataSource_.lock();
    return dataSource ? dataSource->numberOfSections(*this) : 0;
}

int CollectionView::numberOfItems(int section) {
    auto dataSource = dataSource_.lock();
    return dataSource ? dataSource->numberOfItems(*this, section) : 0;
}

std::vector<IndexPath> CollectionView::indexPaths() {
    std::vector<IndexPath> result;
    int sections = numberOfSections();
    for (int section = 0; section < sections; ++section) {
        int items = numberOfItems(section);
        for (int item = 0; item < items; ++item) result.push_back({section, item});
    }
    return result;
}

std::shared_ptr<ReusableCell> CollectionView::cellForItem(IndexPath indexPath) {
    if (auto it = visible_.find(indexPath); it != visible_.end()) return it->second;
    auto dataSource = dataSource_.lock();
    if (!dataSource || indexPath.section < 0 || indexPath.section >= numberOfSections() || indexPath.item < 0 ||
        indexPath.item >= numberOfItems(indexPath.section))
        return nullptr;
    auto cell = dataSource->cellForItem(*this, indexPath);
    if (!cell) return nullptr;
    visible_[indexPath] = cell;
    if (auto delegate = delegate_.lock()) delegate->willDisplayCell(*this, *cell, indexPath);
    return cell;
}

void CollectionView::selectItem(IndexPath indexPath) {
    if (!canReceiveTouches()) return;
    if (indexPath.section < 0 || indexPath.section >= numberOfSections() || indexPath.item < 0 ||
        indexPath.item >= numberOfItems(indexPath.section))
        return;
    if (auto delegate = delegate_.lock()) delegate->didSelectItem(*this, indexPath);
}

nlohmann::json CollectionView::snapshotItems() {
    nlohmann::json sections = nlohmann::json::array();
    auto delegate = delegate_.lock();
    int sectionCount = numberOfSections();
    for (int section = 0; section < sectionCount; ++section) {
        nlohmann::json items = nlohmann::json::array();
        int count = numberOfItems(section);
        for (int item = 0; item < count; ++item) {
            auto cell = cellForItem({section, item});
            nlohmann::json entry = cell ? cell->snapshot() : nlohmann::json::object();
            entry["section"] = section;
            entry["item"] = item;
            if (delegate) {
                if (auto size = delegate->sizeForItem(*this, {section, item})) {
                    entry["width"] = size->width;
                    entry["height"] = size->height;
                }
            }
            items.push_back(std::move(entry));
        }
        sections.push_back(std::move(items));
    }
    return sections;
}

} // namespace kit
