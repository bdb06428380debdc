// The AI provider presets: the common chat-completions servers by id, each
// with the base URL that choosing it fills in. The table is built once on
// first use (thread-safe) and only read afterwards.
#pragma once

#include "settings.h"

#include <string>
#include <vector>

namespace vq {

/// One provider preset.
struct ProviderPreset {
    std::string id;           ///< the value stored in ai.provider
    std::string label;        ///< the name shown in lists
    std::string baseUrl;      ///< the value given to ai.base_url; never ends in "/"
    std::string description;  ///< one sentence for the user
    bool needsKey = false;    ///< informational: whether the provider expects an API key
};

/// The four presets in the order of the settings dialog's list: "ollama", "quenra",
/// "universal", "custom". The same object on every call; it lives until the process exits.
const std::vector<ProviderPreset>& providerPresets();

/// When a preset's id equals `id` exactly (case-sensitive): ai.provider = id and ai.base_url =
/// its base URL, replacing what the user had. Otherwise nothing changes. Nothing else is touched.
void applyProviderPreset(Settings& s, const std::string& id);

}  // namespace vq
