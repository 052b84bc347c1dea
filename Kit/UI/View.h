#pragma once

#include "Kit/Foundation/Color.h"
#include "Kit/UI/Geometry.h"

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

// A piece of screen. Screen code sets plain properties; the shell mirrors them, tests read them.
// All properties live in one bag so the shell can mirror any view without knowing its kind.
class View : public std::enable_shared_from_this<View> {
public:
    explicit View(std::string kind = "View");
    virtual ~View() = default;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    [[nodiscard]] const std::string& kind() const { return kind_; }

    [[nodiscard]] bool isHidden() const { return get("hidden", false); }
    void setHidden(bool hidden) { set("hidden", hidden); }
    [[nodiscard]] double alpha() const { return get("alpha", 1.0); }
    void setAlpha(double alpha) { set("alpha", alpha); }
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

    // Bounds start at the size the layout gives; the shell reports real sizes back.
    [[nodiscard]] Rect bounds() const { return {{0, 0}, size_}; }
    void setSize(Size size);

    // Layers beneath the content: index 0 is the bottom.
    [[nodiscard]] const std::vector<GradientLayer>& gradientLayers() const { return gradients_; }
    void insertGradientLayer(GradientLayer layer, std::size_t index);
    [[nodiscard]] const std::optional<CornerMask>& cornerMask() const { return mask_; }
    void setCornerMask(CornerMask mask);

    // Children by name (cells and composite views own named parts, as screens do).
    std::shared_ptr<View> child(const std::string& name) const;
    void addChild(const std::string& name, std::shared_ptr<View> view);
    [[nodiscard]] const std::vector<std::pair<std::string, std::shared_ptr<View>>>& children() const {
        return children_;
    }

    // Everything the shell mirrors, as one object.
    [[nodiscard]] nlohmann::json snapshot() const;
    [[nodiscard]] const nlohmann::json& properties() const { return props_; }

    // A touch from the user (or a test): the view's kind decides what it does.
    virtual void tap() {}

    // Raw bag access for kinds built on top.
    template <typename T>
    [[nodiscard]] T get(const char* key, T fallback) const {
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

protected:
    [[nodiscard]] bool canReceiveTouches() const { return !isHidden() && isUserInteractionEnabled() && alpha() > 0.01; }

private:
    std::string kind_;
    nlohmann::json props_ = nlohmann::json::object();
    Size size_;
    std::vector<GradientLayer> gradients_;
    std::optional<CornerMask> mask_;
    std::vector<std::pair<std::string, std::shared_ptr<View>>> children_;
};

// Bumped on every visible change, so the shell can redraw only when something changed.
class UIChanges {
public:
    static void mark();
    [[nodiscard]] static std::uint64_t generation();
};

} // namespace kit
