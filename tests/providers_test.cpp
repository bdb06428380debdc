#include "providers.h"
#include "settings.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ProviderPresets, TheFourPresets) {
    const auto& p = vq::providerPresets();
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0].id, "ollama");
    EXPECT_EQ(p[0].label, "Ollama (local)");
    EXPECT_EQ(p[0].description,
              "Runs fully offline on this computer. Pull a tool-capable model such as qwen3, llama3.1 or mistral.");
    EXPECT_FALSE(p[0].needsKey);
    EXPECT_EQ(p[1].id, "quenra");
    EXPECT_EQ(p[1].label, "Quenra AI");
    EXPECT_EQ(p[1].description, "Quenra's hosted models. Paste your Quenra API key.");
    EXPECT_TRUE(p[1].needsKey);
    EXPECT_EQ(p[2].id, "universal");
    EXPECT_EQ(p[2].label, "Quenra Universal Gateway");
    EXPECT_EQ(p[2].description,
              "One key for 300+ providers through the Quenra gateway. Free models work without a key.");
    EXPECT_FALSE(p[2].needsKey);
    EXPECT_EQ(p[3].id, "custom");
    EXPECT_EQ(p[3].label, "Custom OpenAI-compatible");
    EXPECT_EQ(p[3].description,
              "Any server that speaks /v1/chat/completions (OpenAI, OpenRouter, LM Studio, llama.cpp, vLLM...).");
    EXPECT_TRUE(p[3].needsKey);
}

TEST(ProviderPresets, BaseUrls) {
    const auto& p = vq::providerPresets();
    EXPECT_EQ(p[0].baseUrl, "http://127.0.0.1:11434/v1");
    EXPECT_EQ(p[0].baseUrl, vq::AiSettings().base_url);  // the default is the local preset
    for (size_t i = 1; i < p.size(); ++i) {
        SCOPED_TRACE(p[i].id);
        const std::string& url = p[i].baseUrl;
        ASSERT_GT(url.size(), std::string("https:///v1").size());  // a host between the fixed parts
        EXPECT_EQ(url.rfind("https://", 0), 0u);
        EXPECT_EQ(url.substr(url.size() - 3), "/v1");
        EXPECT_EQ(url.find('/', 8), url.size() - 3);  // the host holds no slash
    }
    EXPECT_NE(p[1].baseUrl, p[2].baseUrl);
}

TEST(ProviderPresets, OneObjectForEveryCall) {
    EXPECT_EQ(&vq::providerPresets(), &vq::providerPresets());
}

TEST(ProviderPresets, Apply) {
    vq::Settings s;
    s.ai.base_url = "http://my.server:8080/v1";
    s.ai.model = "m";
    s.ai.api_key = "k";
    s.ai.tools_mode = "text";
    vq::applyProviderPreset(s, "custom");
    EXPECT_EQ(s.ai.provider, "custom");
    EXPECT_EQ(s.ai.base_url, vq::providerPresets()[3].baseUrl);  // the user's URL is replaced
    EXPECT_EQ(s.ai.model, "m");
    EXPECT_EQ(s.ai.api_key, "k");
    EXPECT_EQ(s.ai.tools_mode, "text");

    for (const char* id : {"Ollama", "", "ollama ", "nope"}) {
        vq::Settings t = s;
        vq::applyProviderPreset(t, id);
        EXPECT_EQ(t.toJson(), s.toJson()) << "'" << id << "' is no preset";
    }
    vq::applyProviderPreset(s, "ollama");
    EXPECT_EQ(s.ai.provider, "ollama");
    EXPECT_EQ(s.ai.base_url, "http://127.0.0.1:11434/v1");
}

}  // namespace
