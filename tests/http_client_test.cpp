// The HTTP client against a real server on 127.0.0.1 (tests/http_test_server.h): natively this
// is libcurl, in the Windows build WinINet under Wine. Both must give the same results.
#include "http_client.h"

#include "http_test_server.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using vqtest::HttpTestServer;
using vqtest::ScriptedReply;

bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

TEST(HttpClient, PostSendsHeadersInOrderAndReadsTheWholeReply) {
    HttpTestServer server;
    ASSERT_NE(server.port(), 0);
    const std::string big(100000, 'x');  // more than one 8192-byte read, both ways
    server.push({200, "{\"reply\":\"" + big + "\"}"});
    const std::vector<std::string> headers = {"Authorization: Bearer sk-test"};
    vq::HttpResponse r =
        vq::httpPostJson(server.baseUrl() + "/v1/chat/completions?x=1", "{\"q\":\"" + big + "\"}", headers, 5);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "{\"reply\":\"" + big + "\"}");
    EXPECT_EQ(headers.size(), 1u) << "the caller's list is not changed";

    const auto got = server.requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, "POST");
    EXPECT_EQ(got[0].target, "/v1/chat/completions?x=1");
    EXPECT_EQ(got[0].body, "{\"q\":\"" + big + "\"}");
    EXPECT_EQ(got[0].header("Authorization"), "Bearer sk-test");
    EXPECT_EQ(got[0].header("Content-Type"), "application/json");
    EXPECT_EQ(got[0].header("User-Agent"), "Velloquin/1.0");
    // The caller's line first, the content type after it.
    const auto names = got[0].headerNames();
    size_t auth = names.size(), type = names.size();
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == "Authorization") auth = i;
        if (names[i] == "Content-Type") type = i;
    }
    EXPECT_LT(auth, type);
    EXPECT_LT(type, names.size());
}

TEST(HttpClient, StatusCodesAreNotErrorsAndEmptyBodiesAreNotSent) {
    HttpTestServer server;
    ASSERT_NE(server.port(), 0);
    server.push({500, "<html>Internal oops</html>", "text/html"});
    server.push({404, ""});
    server.push({200, "ok", "text/plain"});

    vq::HttpResponse failed = vq::httpPostJson(server.baseUrl() + "/a", "", {}, 5);
    EXPECT_EQ(failed.error, "") << "a 500 is a response, not a transport error";
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.body, "<html>Internal oops</html>");

    vq::HttpResponse missing = vq::httpGet(server.baseUrl() + "/b", {"X-Probe: 1"}, 5);
    EXPECT_EQ(missing.error, "");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "");

    vq::HttpResponse plain = vq::httpRequest("GET", server.baseUrl(), "", {}, 5);
    EXPECT_EQ(plain.status, 200);
    EXPECT_EQ(plain.body, "ok");

    const auto got = server.requests();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].method, "POST");
    EXPECT_EQ(got[0].body, "") << "an empty POST body is sent as no body";
    EXPECT_EQ(got[1].method, "GET");
    EXPECT_EQ(got[1].target, "/b");
    EXPECT_EQ(got[1].header("X-Probe"), "1");
    EXPECT_EQ(got[1].header("Content-Type"), "") << "only httpPostJson adds the content type";
    EXPECT_EQ(got[2].target, "/") << "a URL without a path asks for the root";
}

TEST(HttpClient, UserNameAndPasswordInTheUrlAreNotSent) {
    HttpTestServer server;
    ASSERT_NE(server.port(), 0);
    server.push({200, "{}"});
    const std::string url = "http://someone:secret@127.0.0.1:" + std::to_string(server.port()) + "/x";
    vq::HttpResponse r = vq::httpGet(url, {}, 5);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.status, 200);
    const auto got = server.requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].target, "/x");
    EXPECT_EQ(got[0].header("Authorization"), "");
}

TEST(HttpClient, BadUrls) {
    struct Row {
        std::string url;
        const char* why;
    };
    const Row rows[] = {
        {"127.0.0.1:8080/v1", "no scheme"},
        {"", "empty"},
        {"ftp://127.0.0.1/file", "not http or https"},
        {"http://" + std::string(256, 'a') + "/v1", "host longer than its buffer"},
        {"http://127.0.0.1/" + std::string(2048, 'p'), "path longer than its buffer"},
    };
    for (const Row& row : rows) {
        vq::HttpResponse r = vq::httpPostJson(row.url, "{}", {}, 1);
        EXPECT_EQ(r.error, "bad URL: " + row.url) << row.why;
        EXPECT_EQ(r.status, 0) << row.why;
        EXPECT_EQ(r.body, "") << row.why;
    }
}

TEST(HttpClient, RefusedConnectionFailsAtOnce) {
    const int port = vqtest::unusedPort();
    ASSERT_NE(port, 0);
    const auto t0 = std::chrono::steady_clock::now();
    vq::HttpResponse r = vq::httpPostJson("http://127.0.0.1:" + std::to_string(port) + "/v1", "{}", {}, 5);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
#ifdef _WIN32
    EXPECT_EQ(r.error, "request failed (WinINet error 12029)");
#else
    EXPECT_EQ(r.error, "request failed (curl error 7)");
#endif
    EXPECT_EQ(r.status, 0);
    EXPECT_LT(ms, 4000) << "a refused connection must not wait for the time-out";
}

TEST(HttpClient, SlowServerRunsIntoTheTimeOut) {
    HttpTestServer server;
    ASSERT_NE(server.port(), 0);
    server.push({200, "{\"late\":true}", "application/json", 6000});
    const auto t0 = std::chrono::steady_clock::now();
    // A body that goes out at once must not count as activity while the server is silent.
    const std::string body = "{\"pad\":\"" + std::string(60000, 'p') + "\"}";
    vq::HttpResponse r = vq::httpPostJson(server.baseUrl() + "/slow", body, {}, 1);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
#ifdef _WIN32
    EXPECT_TRUE(r.error == "request failed (WinINet error 12002)" || r.error == "request failed (WinINet error 12030)")
        << r.error << " (12002 on Windows, 12030 under Wine)";
#else
    EXPECT_EQ(r.error, "request failed (curl error 28)");
#endif
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.body, "");
    EXPECT_LT(ms, 4000) << "the one-second time-out, not the server, ended the wait";
}

TEST(HttpClient, HttpsDoesNotFallBackToPlainText) {
    // A plain-text server on the https port: the TLS handshake fails, nothing is read as a reply.
    HttpTestServer server;
    ASSERT_NE(server.port(), 0);
    server.push({200, "{}"});
    vq::HttpResponse r = vq::httpGet("https://127.0.0.1:" + std::to_string(server.port()) + "/", {}, 2);
    EXPECT_TRUE(startsWith(r.error, "request failed (")) << r.error;
    EXPECT_EQ(r.status, 0);
}

}  // namespace
