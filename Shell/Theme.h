/*
 * Gives QML one read-only property per named colour, all answered from a single table. The
 * constructor reads the property names through Qt's meta-object and fetches each colour from the
 * catalogue; after that a property read runs its getter, which looks its own name up in the table.
 * The same name therefore ties together the property, the getter's string and the catalogue entry.
 * Since the table is not changed after construction, the properties can be constant and need no
 * change signal.
 */
#pragma once

#include <QColor>
#include <QHash>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace shell {

// The app's named colours as the QML singleton `Theme`: layouts write `Theme.secondaryText`, never
// a colour of their own. The values come from the asset catalogue (Resources/colors.json) when the
// theme is made, one property per name there; a name the catalogue lacks is logged and drawn
// transparent (the resource test keeps the two lists equal).
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor background READ background CONSTANT)
    Q_PROPERTY(QColor diffuison_selected READ diffuison_selected CONSTANT)
    Q_PROPERTY(QColor style_selected_color READ style_selected_color CONSTANT)
    Q_PROPERTY(QColor ratio_selected READ ratio_selected CONSTANT)
    Q_PROPERTY(QColor textView_color READ textView_color CONSTANT)
    Q_PROPERTY(QColor title_color READ title_color CONSTANT)
    Q_PROPERTY(QColor generate_none_enable_title READ generate_none_enable_title CONSTANT)
    Q_PROPERTY(QColor cardBackground READ cardBackground CONSTANT)
    Q_PROPERTY(QColor secondaryText READ secondaryText CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor foreground READ foreground CONSTANT)
    Q_PROPERTY(QColor tertiaryText READ tertiaryText CONSTANT)
    Q_PROPERTY(QColor placeholderText READ placeholderText CONSTANT)
    Q_PROPERTY(QColor mutedText READ mutedText CONSTANT)
    Q_PROPERTY(QColor accentText READ accentText CONSTANT)
    Q_PROPERTY(QColor warningText READ warningText CONSTANT)
    Q_PROPERTY(QColor action READ action CONSTANT)
    Q_PROPERTY(QColor destructive READ destructive CONSTANT)
    Q_PROPERTY(QColor textSelection READ textSelection CONSTANT)
    Q_PROPERTY(QColor hairline READ hairline CONSTANT)
    Q_PROPERTY(QColor separator READ separator CONSTANT)
    Q_PROPERTY(QColor pressedHighlight READ pressedHighlight CONSTANT)
    Q_PROPERTY(QColor pageDot READ pageDot CONSTANT)
    Q_PROPERTY(QColor grabber READ grabber CONSTANT)
    Q_PROPERTY(QColor raisedBackground READ raisedBackground CONSTANT)
    Q_PROPERTY(QColor rowBackground READ rowBackground CONSTANT)
    Q_PROPERTY(QColor commentBackground READ commentBackground CONSTANT)
    Q_PROPERTY(QColor promptBackground READ promptBackground CONSTANT)
    Q_PROPERTY(QColor promptBorder READ promptBorder CONSTANT)
    Q_PROPERTY(QColor sheetBackground READ sheetBackground CONSTANT)
    Q_PROPERTY(QColor progressBackground READ progressBackground CONSTANT)
    Q_PROPERTY(QColor menuBackground READ menuBackground CONSTANT)
    Q_PROPERTY(QColor menuHairline READ menuHairline CONSTANT)
    Q_PROPERTY(QColor tabBarBackground READ tabBarBackground CONSTANT)
    Q_PROPERTY(QColor tabBarHairline READ tabBarHairline CONSTANT)
    Q_PROPERTY(QColor tabUnselected READ tabUnselected CONSTANT)
    Q_PROPERTY(QColor lightScrim READ lightScrim CONSTANT)
    Q_PROPERTY(QColor progressScrim READ progressScrim CONSTANT)
    Q_PROPERTY(QColor modalScrim READ modalScrim CONSTANT)
    Q_PROPERTY(QColor scrim READ scrim CONSTANT)
    Q_PROPERTY(QColor heavyScrim READ heavyScrim CONSTANT)
    Q_PROPERTY(QColor badgeBackground READ badgeBackground CONSTANT)
    Q_PROPERTY(QColor blurDark READ blurDark CONSTANT)
    Q_PROPERTY(QColor blurLight READ blurLight CONSTANT)
    Q_PROPERTY(QColor blurRegular READ blurRegular CONSTANT)
    Q_PROPERTY(QColor launchGradientStart READ launchGradientStart CONSTANT)
    Q_PROPERTY(QColor launchGradientEnd READ launchGradientEnd CONSTANT)

  public:
    // Callable without arguments, which the QML engine relies on to create the singleton itself.
    // The table is complete when the constructor returns, so no getter can see it half filled.
    explicit Theme(QObject* parent = nullptr);

    // The string in each getter has to equal the property's name, because the constructor stores
    // colours under property names. A string that matches no property finds nothing and gives
    // transparent, and no warning is logged, since the constructor logs only property names the
    // catalogue lacks.
    [[nodiscard]] QColor background() const { return colour("background"); }
    // The spelling is part of the key. Changing it means changing the property, the string here,
    // the catalogue entry and the layouts that use it together.
    [[nodiscard]] QColor diffuison_selected() const { return colour("diffuison_selected"); }
    [[nodiscard]] QColor style_selected_color() const { return colour("style_selected_color"); }
    [[nodiscard]] QColor ratio_selected() const { return colour("ratio_selected"); }
    // Lookups are case-sensitive, so "textview_color" would not find this entry.
    [[nodiscard]] QColor textView_color() const { return colour("textView_color"); }
    [[nodiscard]] QColor title_color() const { return colour("title_color"); }
    [[nodiscard]] QColor generate_none_enable_title() const { return colour("generate_none_enable_title"); }
    [[nodiscard]] QColor cardBackground() const { return colour("cardBackground"); }
    // As an example, a layout reading Theme.secondaryText calls this getter, which asks colour for
    // "secondaryText" and returns a copy of the stored QColor. Changing that copy leaves the table
    // as it was.
    [[nodiscard]] QColor secondaryText() const { return colour("secondaryText"); }
    [[nodiscard]] QColor accent() const { return colour("accent"); }
    [[nodiscard]] QColor foreground() const { return colour("foreground"); }
    [[nodiscard]] QColor tertiaryText() const { return colour("tertiaryText"); }
    [[nodiscard]] QColor placeholderText() const { return colour("placeholderText"); }
    [[nodiscard]] QColor mutedText() const { return colour("mutedText"); }
    [[nodiscard]] QColor accentText() const { return colour("accentText"); }
    [[nodiscard]] QColor warningText() const { return colour("warningText"); }
    [[nodiscard]] QColor action() const { return colour("action"); }
    [[nodiscard]] QColor destructive() const { return colour("destructive"); }
    [[nodiscard]] QColor textSelection() const { return colour("textSelection"); }
    // Names that share a word are still separate entries. If menuHairline were missing from the
    // catalogue it would be transparent; it would not fall back to hairline.
    [[nodiscard]] QColor hairline() const { return colour("hairline"); }
    [[nodiscard]] QColor separator() const { return colour("separator"); }
    [[nodiscard]] QColor pressedHighlight() const { return colour("pressedHighlight"); }
    [[nodiscard]] QColor pageDot() const { return colour("pageDot"); }
    [[nodiscard]] QColor grabber() const { return colour("grabber"); }
    [[nodiscard]] QColor raisedBackground() const { return colour("raisedBackground"); }
    [[nodiscard]] QColor rowBackground() const { return colour("rowBackground"); }
    [[nodiscard]] QColor commentBackground() const { return colour("commentBackground"); }
    [[nodiscard]] QColor promptBackground() const { return colour("promptBackground"); }
    [[nodiscard]] QColor promptBorder() const { return colour("promptBorder"); }
    [[nodiscard]] QColor sheetBackground() const { return colour("sheetBackground"); }
    [[nodiscard]] QColor progressBackground() const { return colour("progressBackground"); }
    [[nodiscard]] QColor menuBackground() const { return colour("menuBackground"); }
    [[nodiscard]] QColor menuHairline() const { return colour("menuHairline"); }
    [[nodiscard]] QColor tabBarBackground() const { return colour("tabBarBackground"); }
    [[nodiscard]] QColor tabBarHairline() const { return colour("tabBarHairline"); }
    [[nodiscard]] QColor tabUnselected() const { return colour("tabUnselected"); }
    // Opacity is part of the stored colour, and no getter adds its own. A catalogue alpha of 0.4
    // is kept as 102 of 255 and reaches the layout unchanged.
    [[nodiscard]] QColor lightScrim() const { return colour("lightScrim"); }
    [[nodiscard]] QColor progressScrim() const { return colour("progressScrim"); }
    [[nodiscard]] QColor modalScrim() const { return colour("modalScrim"); }
    [[nodiscard]] QColor scrim() const { return colour("scrim"); }
    [[nodiscard]] QColor heavyScrim() const { return colour("heavyScrim"); }
    [[nodiscard]] QColor badgeBackground() const { return colour("badgeBackground"); }
    // Only a colour comes back here, as from every other getter; any blurring is up to whoever
    // uses it.
    [[nodiscard]] QColor blurDark() const { return colour("blurDark"); }
    [[nodiscard]] QColor blurLight() const { return colour("blurLight"); }
    [[nodiscard]] QColor blurRegular() const { return colour("blurRegular"); }
    // The two ends are looked up independently, and nothing in this class blends them. If one were
    // missing, that end alone would be transparent.
    [[nodiscard]] QColor launchGradientStart() const { return colour("launchGradientStart"); }
    // A further colour needs a Q_PROPERTY line, a getter like these and a catalogue entry of the
    // same name. The constructor needs no change, as it finds the new property by itself.
    [[nodiscard]] QColor launchGradientEnd() const { return colour("launchGradientEnd"); }

    // The catalogue's colour of that name; transparent when it has none.
    [[nodiscard]] QColor colour(const char* name) const;

  private:
    // Keyed by property name and written only in the constructor. A name the catalogue lacks has
    // no entry at all, which is how colour knows to answer transparent.
    QHash<QString, QColor> colours_;
};

} // namespace shell
