#pragma once

#include "Kit/Foundation/Color.h"
#include "Kit/UI/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace kit {

// An axial gradient layer inserted into a view's layer.
struct GradientLayer {
    std::vector<Color> colors;
    std::vector<double> locations;
    Point startPoint;
    Point endPoint;
    double cornerRadius = 0;
    Rect frame;
};

// A mask that rounds only some corners, computed from the bounds at the time it was made.
struct CornerMask {
    Rect frame;
    unsigned corners = 0;
    double radius = 0;
};

// A piece of screen. Screen code sets typed properties; the shell mirrors them, tests read them.
// All properties live in one bag so the shell can mirror any view without knowing its kind: the
// bag's keys and values (enums as their names) are the contract with the QML components.
//
// Every change stamps the view's revision and the tree revision of the view and all its parents,
// so the shell can find what changed without comparing snapshots.
class View : public std::enable_shared_from_this<View> {
  public:
    explicit View(std::string kind = "View");
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    [[nodiscard]] const std::string& kind() const { return kind_; }

    [[nodiscard]] bool isHidden() const { return get("hidden", false); }
    void setHidden(bool hidden) { set("hidden", hidden); }
    [[nodiscard]] double alpha() const { return get("alpha", 1.0); }
    void setAlpha(double alpha) { set("alpha", alpha); }
    // How long the shell takes to reach a new alpha (0: at once).
    void setAlphaAnimationDuration(double seconds) { set("alphaAnimationDuration", seconds); }
    [[nodiscard]] bool isUserInteractionEnabled() const { return get("enabled", true); }
    void setUserInteractionEnabled(bool enabled) { set("enabled", enabled); }
    [[nodiscard]] std::optional<Color> backgroundColor() const { return color("backgroundColor"); }
    void setBackgroundColor(const Color& color) { set("backgroundColor", color.hex()); }
    [[nodiscard]] std::optional<Color> tintColor() const { return color("tintColor"); }
    void setTintColor(const Color& color) { set("tintColor", color.hex()); }
    [[nodiscard]] double cornerRadius() const { return get("cornerRadius", 0.0); }
    void setCornerRadius(double radius) { set("cornerRadius", radius); }
    [[nodiscard]] double borderWidth() const { return get("borderWidth", 0.0); }
    void setBorderWidth(double width) { set("borderWidth", width); }
    [[nodiscard]] std::optional<Color> borderColor() const { return color("borderColor"); }
    void setBorderColor(const Color& color) { set("borderColor", color.hex()); }
    [[nodiscard]] bool clipsToBounds() const { return get("clipsToBounds", false); }
    void setClipsToBounds(bool clips) { set("clipsToBounds", clips); }
    // A number screens use to recognise a view they added once.
    [[nodiscard]] int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    // A continuous rotation about the centre: half a turn every `secondsPerHalfTurn` (0 stops it).
    // The shell runs it only while the view is shown.
    [[nodiscard]] double spinPeriod() const { return get("spinPeriod", 0.0); }
    void startSpinning(double secondsPerHalfTurn) { set("spinPeriod", secondsPerHalfTurn); }
    void stopSpinning() { set("spinPeriod", 0.0); }

    // A tap recogniser on the view. With `cancelsTouches` false the touch also reaches what lies
    // beneath (a list's rows, the buttons of a form). Replaces an earlier recogniser.
    void addTapGesture(std::function<void()> action, bool cancelsTouches = true);
    [[nodiscard]] bool hasTapGesture() const { return static_cast<bool>(tapAction_); }

    // Bounds start at the size the layout gives; the shell reports real sizes back.
    [[nodiscard]] Rect bounds() const { return {{0, 0}, size_}; }
    void setSize(Size size);

    // Layers beneath the content: index 0 is the bottom.
    [[nodiscard]] const std::vector<GradientLayer>& gradientLayers() const { return gradients_; }
    void insertGradientLayer(GradientLayer layer, std::size_t index);
    [[nodiscard]] const std::optional<CornerMask>& cornerMask() const { return mask_; }
    void setCornerMask(CornerMask mask);

    // Children by name (cells and composite views own named parts, as screens do).
    [[nodiscard]] std::shared_ptr<View> child(const std::string& name) const;
    void addChild(const std::string& name, std::shared_ptr<View> view);
    void removeChild(const std::string& name);
    [[nodiscard]] const std::vector<std::pair<std::string, std::shared_ptr<View>>>& children() const {
        return children_;
    }
    // The view this one was last added to (none for a screen's root or a detached view).
    [[nodiscard]] View* parentView() const { return parent_; }
    // The views of the subtree, this one included, depth first.
    void forEachInTree(const std::function<void(View&)>& visit);

    // Everything the shell mirrors: the properties with the kind, layers and mask, and (unless
    // told otherwise) the children's snapshots under "children".
    [[nodiscard]] nlohmann::json snapshot(bool withChildren = true) const;
    [[nodiscard]] const nlohmann::json& properties() const { return props_; }
    // Stamps of the last change to this view, and to this view or anything beneath it.
    [[nodiscard]] std::uint64_t revision() const { return revision_; }
    [[nodiscard]] std::uint64_t treeRevision() const { return treeRevision_; }

    // A touch from the user (or a test): the tap recogniser runs, else the view's kind decides.
    virtual void tap();

  protected:
    // Raw bag access for the kinds built on top; screens use the typed setters.
    template <typename T> [[nodiscard]] T get(const char* key, T fallback) const {
        auto it = props_.find(key);
        if (it == props_.end() || it->is_null()) return fallback;
        try {
            return it->get<T>();
        } catch (const nlohmann::json::exception&) {
            return fallback;
        }
    }
    void set(const char* key, nlohmann::json value);
    [[nodiscard]] std::optional<Color> color(const char* key) const;
    [[nodiscard]] bool canReceiveTouches() const {
        return !isHidden() && isUserInteractionEnabled() && alpha() > 0.01;
    }
    // Records a change that is not a property (children, layers, data): stamps the revisions.
    void touch();
    // Lists adopt their cells so that a cell's change stamps the list's tree.
    static void adopt(View& parent, View& child) { child.parent_ = &parent; }

  private:
    std::string kind_;
    nlohmann::json props_ = nlohmann::json::object();
    Size size_;
    int tag_ = 0;
    std::function<void()> tapAction_;
    std::vector<GradientLayer> gradients_;
    std::optional<CornerMask> mask_;
    std::vector<std::pair<std::string, std::shared_ptr<View>>> children_;
    View* parent_ = nullptr;
    std::uint64_t revision_ = 0;
    std::uint64_t treeRevision_ = 0;
};

// Bumped on every visible change, so the shell can redraw only when something changed.
// `structureGeneration` moves only when screens come or go (push, pop, present, dismiss, tabs).
class UIChanges {
  public:
    static std::uint64_t mark();
    static void markStructure();
    [[nodiscard]] static std::uint64_t generation();
    [[nodiscard]] static std::uint64_t structureGeneration();
};

} // namespace kit
