.pragma library

// Helpers shared by the K components. A K component finds the kit view it shows by its `outlet`
// name, looked up in the nearest enclosing scope: the screen for a layout (ScreenLayout), the cell
// for a cell file (KCell), the card for a card (KCell too).

// The outlet holder (a KitScreen or a KitView) of the nearest scope around `item`.
function scopeOf(item) {
    for (var p = item; p; p = p.parent)
        if (p.isKitScope === true)
            return p.kitScope
    return null
}

// The KitView named `outlet` in the scope around `start`; null when there is no scope yet.
// `optional` outlets may be missing without a warning (parts that come and go).
function viewOf(start, outlet, optional) {
    if (!outlet)
        return null
    var scope = scopeOf(start)
    if (!scope)
        return null
    return optional ? scope.optionalOutlet(outlet) : scope.outlet(outlet)
}

// Tells the kit the size the layout gave the view (screens read it as the view's bounds).
function report(item) {
    if (item.view && item.view.present && item.width >= 0 && item.height >= 0)
        item.view.reportSize(item.width, item.height)
}

// The first of the values that is set (not undefined, null or "").
function pick(value, fallback) {
    return value === undefined || value === null || value === "" ? fallback : value
}

// A view that is all but transparent takes no touches, and nor does anything inside it (as an
// item's `enabled` passes down to its children). The kit's alpha counts, not the opacity of a
// fade on its way there.
function takesTouches(p) {
    return pick(p.alpha, 1) > 0.01
}

// The colour a fraction `t` of the way from `a` to `b` ("#AARRGGBB" texts), as "#AARRGGBB".
function mix(a, b, t) {
    function part(c, i) { return parseInt(c.substr(1 + 2 * i, 2), 16) }
    function hex(v) { var s = Math.round(Math.max(0, Math.min(255, v))).toString(16); return s.length < 2 ? "0" + s : s }
    var out = "#"
    for (var i = 0; i < 4; ++i)
        out += hex(part(a, i) + (part(b, i) - part(a, i)) * t)
    return out
}

// Gradient stops for a kit gradient layer on 0...1: locations beyond the ends are cut there,
// with the colour the gradient has at the cut.
function gradientStops(layer) {
    var colors = layer.colors || []
    var locations = layer.locations || []
    var stops = []
    if (colors.length === 0)
        return stops
    function location(i) { return locations.length > i ? locations[i] : (colors.length > 1 ? i / (colors.length - 1) : 0) }
    function colourAt(t) {
        if (t <= location(0)) return colors[0]
        for (var i = 1; i < colors.length; ++i) {
            var a = location(i - 1), b = location(i)
            if (t <= b) return mix(colors[i - 1], colors[i], b > a ? (t - a) / (b - a) : 1)
        }
        return colors[colors.length - 1]
    }
    stops.push({ position: 0, color: colourAt(0) })
    for (var i = 0; i < colors.length; ++i) {
        var l = location(i)
        if (l > 0 && l < 1)
            stops.push({ position: l, color: colors[i] })
    }
    stops.push({ position: 1, color: colourAt(1) })
    return stops
}
