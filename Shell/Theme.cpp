/*
 * Loads the theme's colours from the catalogue by walking the class's own property list, so the
 * declared properties are the list of names to look up. Later reads go to the filled table only.
 */
#include "Shell/Theme.h"

#include "Kit/Foundation/Color.h"
#include "Kit/Foundation/Log.h"

#include <QMetaProperty>
#include <algorithm>
#include <cmath>

namespace shell {

namespace {
int byte(double component) {
    // Clamped before scaling, so out-of-range components stay within 0 to 255; 0.5 becomes 127.5
    // and rounds to 128.
    return static_cast<int>(std::lround(std::clamp(component, 0.0, 1.0) * 255));
}
} // namespace

Theme::Theme(QObject* parent) : QObject(parent) {
    const QMetaObject& meta = staticMetaObject;
    // Starting at propertyOffset skips QObject's own objectName, which is no colour.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const char* name = meta.property(i).name();
        if (auto colour = kit::namedColor(name))
            colours_.insert(QString::fromLatin1(name), QColor(byte(colour->red), byte(colour->green),
                                                              byte(colour->blue), byte(colour->alpha)));
        else
            kit::log(std::string("Theme: colors.json has no colour \"") + name + "\"");
    }
}

QColor Theme::colour(const char* name) const {
    return colours_.value(QString::fromLatin1(name), QColor(Qt::transparent));
}

} // namespace shell
