/*
 * Converts kit values held as JSON into the variants QML reads, descending through arrays and
 * objects; a view is converted by way of its snapshot.
 */
#include "Shell/KitValue.h"

#include "Kit/UI/View.h"

namespace shell {

namespace {

bool isKitColour(const std::string& text) {
    // Exactly nine characters: a colour without alpha, "#RRGGBB", stays as it is.
    return text.size() == 9 && text[0] == '#' &&
           text.find_first_not_of("0123456789ABCDEFabcdef", 1) == std::string::npos;
}

} // namespace

QVariant toQml(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
    case nlohmann::json::value_t::binary:
        return {};
    case nlohmann::json::value_t::boolean:
        return value.get<bool>();
    case nlohmann::json::value_t::number_integer:
        return QVariant::fromValue(value.get<qint64>());
    case nlohmann::json::value_t::number_unsigned:
        // A double holds whole numbers exactly only up to 2^53; larger ones are rounded.
        return QVariant::fromValue(static_cast<double>(value.get<std::uint64_t>()));
    case nlohmann::json::value_t::number_float:
        return value.get<double>();
    case nlohmann::json::value_t::string: {
        const auto& text = value.get_ref<const std::string&>();
        // The alpha pair moves to the front: "#11223344" becomes "#44112233". This applies to any
        // string of that shape, at any depth.
        if (isKitColour(text))
            return QString::fromLatin1(("#" + text.substr(7, 2) + text.substr(1, 6)).c_str());
        return QString::fromStdString(text);
    }
    case nlohmann::json::value_t::array: {
        QVariantList list;
        list.reserve(static_cast<qsizetype>(value.size()));
        for (const auto& entry : value)
            list.append(toQml(entry));
        return list;
    }
    case nlohmann::json::value_t::object: {
        QVariantMap map;
        for (auto it = value.begin(); it != value.end(); ++it)
            map.insert(QString::fromStdString(it.key()), toQml(it.value()));
        return map;
    }
    }
    return {};
}

QVariantMap propertiesOf(const kit::View& view) {
    // A snapshot that is not an object would give an empty map.
    return toQml(view.snapshot(false)).toMap();
}

} // namespace shell
