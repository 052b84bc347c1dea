#include "Lumo/Extensions+UIView.h"

namespace lumo {

const std::vector<kit::Color>& gradientColors() {
    static const std::vector<kit::Color> colors{{0.8, 0, 1.0, 1}, {0, 0.38, 1.0, 1}};
    return colors;
}

void addGradient(kit::View& view, const std::vector<kit::Color>& colors, const std::vector<double>& locations,
                 std::size_t index, kit::Point startPoint, kit::Point endPoint, double cornerRadius) {
    kit::GradientLayer layer;
    layer.colors = colors;
    layer.locations = locations;
    layer.startPoint = startPoint;
    layer.endPoint = endPoint;
    layer.cornerRadius = cornerRadius;
    layer.frame = {{0, 0}, view.bounds().size};
    view.insertGradientLayer(std::move(layer), index);
}

// Locations 0 and 2 put the second colour past the right edge, so the band ends halfway between the two.
void addStandardGradient(kit::View& view) {
    addGradient(view, gradientColors(), {0, 2}, 0, {0, 1}, {1, 1}, 20);
}

void roundCorners(kit::View& view, unsigned corners, double radius) {
    view.setClipsToBounds(true);
    view.setCornerMask({view.bounds(), corners, radius});
}

} // namespace lumo
