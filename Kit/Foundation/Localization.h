#pragma once

#include <string>

namespace kit {

// The localised strings table: every "strings/*.json" in the main bundle, each a flat object of
// key → text. A key with no entry shows the key itself.
std::string localized(const std::string& key);

// Forgets the loaded table so the next lookup reads the bundle again (tests, language change).
void reloadLocalization();

} // namespace kit
