#pragma once

namespace lumo {

// The rows of the settings list; `deleteMyData` comes after the five support rows.
enum class SettingsType { rate, share, contact, privacy, terms, deleteMyData };

} // namespace lumo
