#include "providers.h"

namespace vq {

namespace {

// The hosts of the hosted services: configuration values, kept here and nowhere else. The
// scheme ("https") and the path ("/v1") of their base URLs are fixed.
const char kQuenraHost[] = "api.quenra.ai";            // the Quenra hosted AI service
const char kQuenraGatewayHost[] = "gateway.quenra.ai"; // the Quenra Universal Gateway
const char kCustomExampleHost[] = "api.openai.com";    // a public chat-completions endpoint

// A local Ollama server; equal to the default of ai.base_url.
const char kOllamaBaseUrl[] = "http://127.0.0.1:11434/v1";

std::string hostedBaseUrl(const char* host) { return std::string("https://") + host + "/v1"; }

}  // namespace

const std::vector<ProviderPreset>& providerPresets() {
    static const std::vector<ProviderPreset> presets = {
        {"ollama", "Ollama (local)", kOllamaBaseUrl,
         "Runs fully offline on this computer. Pull a tool-capable model such as qwen3, llama3.1 or mistral.",
         false},
        {"quenra", "Quenra AI", hostedBaseUrl(kQuenraHost),
         "Quenra's hosted models. Paste your Quenra API key.", true},
        {"universal", "Quenra Universal Gateway", hostedBaseUrl(kQuenraGatewayHost),
         "One key for 300+ providers through the Quenra gateway. Free models work without a key.", false},
        {"custom", "Custom OpenAI-compatible", hostedBaseUrl(kCustomExampleHost),
         "Any server that speaks /v1/chat/completions (OpenAI, OpenRouter, LM Studio, llama.cpp, vLLM...).",
         true},
    };
    return presets;
}

void applyProviderPreset(Settings& s, const std::string& id) {
    for (const ProviderPreset& p : providerPresets()) {
        if (p.id == id) {
            s.ai.provider = id;
            s.ai.base_url = p.baseUrl;
            return;
        }
    }
}

}  // namespace vq
