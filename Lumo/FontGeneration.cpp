/*
 * Maps each face to its names and file, and makes fonts from them through the shared font book. A
 * face's file is registered on demand, before the font is requested.
 */
#include "Lumo/FontGeneration.h"

#include "Kit/Foundation/Bundle.h"
#include "Kit/Foundation/Log.h"

#include <algorithm>

namespace lumo {

AppFontInfo info(AppFont font) {
    switch (font) {
    case AppFont::SFProDisplayBold:
        return {"SFProDisplay-Bold", "SFProDisplay", "SFProDisplay-Bold.otf"};
    case AppFont::SFProDisplaySemibold:
        return {"SFProDisplay-Semibold", "SFProDisplay", "SFProDisplay-Semibold.otf"};
    }
    // Reached only by a value outside the enumeration, which gets empty names.
    return {};
}

kit::Font font(AppFont face, double size) {
    auto [name, family, file] = info(face);
    auto& book = kit::FontBook::shared();
    auto known = book.fontNamesForFamily(std::string(family));
    // Registration is skipped once the family lists this face, so later calls go straight to
    // making the font.
    if (std::find(known.begin(), known.end(), name) == known.end()) {
        // "SFProDisplay-Bold.otf" splits at its last dot into the resource name
        // "SFProDisplay-Bold" and the type "otf".
        auto dot = file.rfind('.');
        // A missing file is skipped here; the failure shows when the face cannot be made.
        if (auto path = kit::Bundle::main().pathForResource(std::string(file.substr(0, dot)),
                                                            std::string(file.substr(dot + 1))))
            book.registerFontFile(*path);
    }
    auto made = book.font(std::string(name), size);
    if (!made) {
        kit::fatalError("Lumo/FontGeneration", "Unable to initialize font '" + std::string(name) + "' (" +
                                                   std::string(family) + ")");
    }
    return *made;
}

} // namespace lumo
