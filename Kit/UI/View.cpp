#include "Kit/UI/View.h"

#include <atomic>

namespace kit {

namespace {
std::atomic<std::uint64_t> uiGeneration{0};

nlohmann::json colorJson(const Color& color) { return color.hex(); }
} // namespace

void UIChanges::mark() { uiGeneration.fetch_add(1, std::memory_order_relaxed); }
std::uint64_t UIChanges::generation() { return uiGeneration.load(std::memory_order_relaxed); }

View::View(std::string kind) : kind_(std::move(kind)) {}

void View::set(const char* key, nlohmann::json value) {
    auto it = props_.find(key);
    if (it != props_.end() && *it == value) return;
    props_[key] = std::move(value);
    UIChanges::mark();
}

std::optional<Color> View::color(const char* key) const {
    auto text = get<std::string>(key, "");
    return text.empty() ? std::nullopt : Color::fromHex(text);
}

void View::setSize(Size size) {
    if (size == size_) return;
    size_ = size;
    UIChanges::mark();
}

void View::insertGradientLayer(GradientLayer layer, std::size_t index) {
    if (index > gradients_.size()) index = gradients_.size();
    gradients_.insert(gradients_.begin() + static_cast<std::ptrdiff_t>(index), std::move(layer));
    UIChanges::mark();
}

void View::setCornerMask(CornerMask mask) {
    mask_ = mask;
    UIChanges::mark();
}

std::shared_ptr<View> View::child(const std::string& name) const {
    for (const auto& [childName, view] : children_)
        if (childName == name) return view;
    return nullptr;
}

void View::addChild(const std::string& name, std::shared_ptr<View> view) {
    for (auto& [childName, existing] : children_) {
        if (childName == name) {
            existing = std::move(view);
            UIChanges::mark();
            return;
        }
    }
    children_.emplace_back(name, std::move(view));
    UIChanges::mark();
}

nlohmann::json View::snapshot() const {
    nlohmann::json out = props_;
    out["kind"] = kind_;
    if (!gradients_.empty()) {
        auto& list = out["gradients"] = nlohmann::json::array();
        for (const auto& g : gradients_) {
            nlohmann::json colors = nlohmann::json::array();
            for (const auto& c : g.colors) colors.push_back(colorJson(c));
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
    for (const auto& [name, view] : children_)
        if (view) out["children"][name] = view->snapshot();
    return out;
}

} // namespace kit
