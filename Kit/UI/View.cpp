/*
 * Stores a view's properties in a JSON bag and tracks changes with process-wide counters. Changes
 * to properties, size, layers and children go through touch, which puts a new stamp on the view
 * and its ancestors, so a reader can skip branches whose tree revision has not moved. Children are
 * held by shared pointers but the parent link is a raw pointer, so adding, removing and destroying
 * must keep that link in step.
 */
#include "Kit/UI/View.h"

#include <atomic>

namespace kit {

namespace {
std::atomic<std::uint64_t> uiGeneration{0};
std::atomic<std::uint64_t> uiStructureGeneration{0};
} // namespace

std::uint64_t UIChanges::mark() {
    // fetch_add returns the value before the addition, so 1 is added to get the new stamp. The
    // first stamp is 1, which leaves revision 0 to mean never touched.
    return uiGeneration.fetch_add(1, std::memory_order_relaxed) + 1;
}
void UIChanges::markStructure() {
    uiStructureGeneration.fetch_add(1, std::memory_order_relaxed);
    // The general counter moves too, so watching generation alone also catches structure changes.
    mark();
}
std::uint64_t UIChanges::generation() {
    return uiGeneration.load(std::memory_order_relaxed);
}
std::uint64_t UIChanges::structureGeneration() {
    return uiStructureGeneration.load(std::memory_order_relaxed);
}

View::View(std::string kind) : kind_(std::move(kind)) {}

View::~View() {
    // Children may outlive this view (a shared player layer): they forget their parent.
    for (auto& [name, view] : children_)
        if (view && view->parent_ == this) view->parent_ = nullptr;
}

void View::touch() {
    auto stamp = UIChanges::mark();
    revision_ = stamp;
    for (View* view = this; view; view = view->parent_)
        view->treeRevision_ = stamp;
}

void View::set(const char* key, nlohmann::json value) {
    auto it = props_.find(key);
    // Writing an equal value leaves the stamps alone, so setters can be called repeatedly without
    // causing a redraw. A first write of a default, such as hidden = false, still stamps because
    // the key was absent.
    if (it != props_.end() && *it == value) return;
    props_[key] = std::move(value);
    touch();
}

std::optional<Color> View::color(const char* key) const {
    auto text = get<std::string>(key, "");
    // A missing key, a null and an empty string all mean no colour.
    return text.empty() ? std::nullopt : Color::fromHex(text);
}

void View::addTapGesture(std::function<void()> action, bool cancelsTouches) {
    // The function cannot go into the bag, so the bag records only that a recogniser exists and
    // whether it cancels touches. An empty action removes the recogniser and writes null.
    tapAction_ = std::move(action);
    set("tapGesture",
        tapAction_ ? nlohmann::json{{"cancelsTouches", cancelsTouches}} : nlohmann::json(nullptr));
}

void View::tap() {
    if (tapAction_ && canReceiveTouches()) {
        auto action = tapAction_; // the action may replace the recogniser
        action();
    }
}

void View::setSize(Size size) {
    if (size == size_) return;
    size_ = size;
    touch();
}

void View::insertGradientLayer(GradientLayer layer, std::size_t index) {
    // An index past the end puts the layer on top: index 9 with two layers inserts at 2.
    if (index > gradients_.size()) index = gradients_.size();
    gradients_.insert(gradients_.begin() + static_cast<std::ptrdiff_t>(index), std::move(layer));
    touch();
}

void View::setCornerMask(CornerMask mask) {
    mask_ = mask;
    touch();
}

std::shared_ptr<View> View::child(const std::string& name) const {
    for (const auto& [childName, view] : children_)
        if (childName == name) return view;
    return nullptr;
}

void View::addChild(const std::string& name, std::shared_ptr<View> view) {
    // A view can sit under two parents; its link names the last one that added it, and only that
    // chain receives its stamps. This is why links are cleared only when they still point here.
    if (view) view->parent_ = this;
    for (auto& [childName, existing] : children_) {
        if (childName == name) {
            // Replacing keeps the child's position in the list. Adding the same view again must
            // not clear the link just set, hence the comparison with the new view.
            if (existing && existing != view && existing->parent_ == this) existing->parent_ = nullptr;
            existing = std::move(view);
            touch();
            return;
        }
    }
    children_.emplace_back(name, std::move(view));
    touch();
}

void View::removeChild(const std::string& name) {
    auto removed = std::erase_if(children_, [&](const auto& entry) {
        if (entry.first != name) return false;
        if (entry.second && entry.second->parent_ == this) entry.second->parent_ = nullptr;
        return true;
    });
    if (removed) touch();
}

void View::forEachInTree(const std::function<void(View&)>& visit) {
    visit(*this);
    // This walks the live list, so visit must not add or remove children of a view whose children
    // are still being walked.
    for (auto& [name, view] : children_)
        if (view) view->forEachInTree(visit);
}

nlohmann::json View::snapshot(bool withChildren) const {
    nlohmann::json out = props_;
    // Kind, layers, mask and children are written over the copied properties, so they win if a
    // property uses the same key.
    out["kind"] = kind_;
    if (!gradients_.empty()) {
        auto& list = out["gradients"] = nlohmann::json::array();
        for (const auto& g : gradients_) {
            nlohmann::json colors = nlohmann::json::array();
            for (const auto& c : g.colors)
                colors.push_back(c.hex());
            list.push_back({{"colors", colors},
                            {"locations", g.locations},
                            {"startX", g.startPoint.x},
                            {"startY", g.startPoint.y},
                            {"endX", g.endPoint.x},
                            {"endY", g.endPoint.y},
                            {"cornerRadius", g.cornerRadius}});
        }
    }
    if (mask_) out["mask"] = {{"corners", mask_->corners}, {"radius", mask_->radius}};
    if (withChildren)
        for (const auto& [name, view] : children_)
            if (view) out["children"][name] = view->snapshot();
    return out;
}

} // namespace kit
