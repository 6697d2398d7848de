// What the AT Protocol server's answers mean for the shared session. The
// bodies are the reference server's own answers, tokens shortened.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../../poster/session_rules.h"

namespace {

const char* const kAnswers[] = {"made", "refused", "appPasswordNeeded", "otherAnswer"};

const std::string kAccess = "eyJ0eXAiOiJhdCtqd3QifQ.eyJzY29wZSI6ImNvbS5hdHByb3RvIn0.MfFLrVxI-_RmS6hx";
const std::string kRefresh = "eyJ0eXAiOiJyZWZyZXNoK2p3dCJ9.eyJqdGkiOiI0WTNnIn0.LjOJtq75X1CE";

std::string session(const std::string& access, const std::string& refresh, const std::string& did) {
    return "{\"accessJwt\":\"" + access + "\",\"refreshJwt\":\"" + refresh + "\",\"did\":\"" + did +
           "\",\"handle\":\"alice.test\",\"email\":\"alice.test@example.com\",\"emailConfirmed\":false,"
           "\"active\":true}";
}

TEST(ReadSession, WhatEachAnswerMeans) {
    const std::string did = "did:plc:ktdvkm32pxf3oplrxo6bqehs";
    const struct {
        unsigned long status;
        std::string body;
        const char* answer;
        const char* proves;
    } cases[] = {
        {200, session(kAccess, kRefresh, did), "made", "the server's answer"},
        {200, "{\"did\":\"" + did + "\",\"didDoc\":{\"did\":\"x\"},\"refreshJwt\":\"" + kRefresh +
                  "\",\"accessJwt\":\"" + kAccess + "\"}", "made", "any order, a nested didDoc beside"},
        {401, "{\"error\":\"AuthenticationRequired\",\"message\":\"Invalid identifier or password\"}", "refused",
         "a wrong app password or handle"},
        {401, "", "refused", "401 with no body"},
        {401, "{\"error\":\"AuthFactorTokenRequired\",\"message\":\"A sign in code has been sent\"}",
         "appPasswordNeeded", "the account's own password, with a second factor"},
        {400, "{\"error\":\"AuthFactorTokenRequired\"}", "appPasswordNeeded", "whatever the status"},
        {401, "{\"error\":\"AccountTakedown\",\"message\":\"Account has been taken down\"}", "refused",
         "an account taken down is refused too"},
        {400, "{\"error\":\"InvalidRequest\",\"message\":\"Input must have the property \\\"password\\\"\"}",
         "otherAnswer", "an empty password box"},
        {429, "{\"error\":\"RateLimitExceeded\"}", "otherAnswer", "too many sign-ins"},
        {403, "", "otherAnswer", "403 is no refused pair"},
        {500, session(kAccess, kRefresh, did), "otherAnswer", "tokens in an answer that is no success"},
        {200, "{\"accessJwt\":\"" + kAccess + "\",\"refreshJwt\":\"" + kRefresh + "\"}", "otherAnswer",
         "a 2xx without did"},
        {200, session(kAccess, "", did), "otherAnswer", "an empty refresh token"},
        {200, session(kAccess, kRefresh, ""), "otherAnswer", "an empty did"},
        {200, session(kAccess, kRefresh, "did:"), "otherAnswer", "a did of its prefix alone"},
        {200, session(kAccess, kRefresh, "plc:ktdvkm32"), "otherAnswer", "no DID at all"},
        {200, session(kAccess + "\\r\\nX-Evil: 1", kRefresh, did), "otherAnswer",
         "a token that would add a header line"},
        {200, session(kAccess, kRefresh + " x", did), "otherAnswer", "a token with a blank"},
        {200, session(kAccess, kRefresh, did).substr(0, 100), "otherAnswer", "a body read only in part"},
        {200, "<html>Bad gateway</html>", "otherAnswer", "not JSON"},
        {200, session(std::string(kTokenMax, 'a'), kRefresh, did), "made", "the longest token"},
        {200, session(std::string(kTokenMax + 1, 'a'), kRefresh, did), "otherAnswer", "one byte more"},
    };
    for (const auto& c : cases) {
        SessionTokens tokens;
        std::memset(&tokens, 'x', sizeof tokens);
        SessionAnswer answer = readSession(c.status, c.body.data(), c.body.size(), tokens);
        EXPECT_STREQ(kAnswers[static_cast<int>(answer)], c.answer) << c.proves;
        if (answer == SessionAnswer::made) {
            EXPECT_EQ(std::string(tokens.did), did) << c.proves;
            EXPECT_TRUE(isHeaderToken(tokens.access) && isHeaderToken(tokens.refresh)) << c.proves;
        } else {
            EXPECT_STREQ(tokens.access, "") << c.proves;
            EXPECT_STREQ(tokens.refresh, "") << c.proves;
            EXPECT_STREQ(tokens.did, "") << c.proves;
        }
    }
}

TEST(IsHeaderToken, OnlyWhatAJwtIsMadeOf) {
    const struct {
        std::string token;
        bool fit;
    } cases[] = {
        {kAccess, true},
        {"AZaz09._-", true},
        {"", false},
        {"a b", false},
        {"a\tb", false},
        {"a\r\nb", false},
        {"a+b", false},  // base64, not base64url
        {"a/b", false},
        {"a=", false},
        {"a:b", false},
        {"\xC3\xA9", false},
        {std::string(kTokenMax, 'a'), true},
        {std::string(kTokenMax + 1, 'a'), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isHeaderToken(c.token.c_str()), c.fit) << "token: " << c.token.substr(0, 40);
}

TEST(TokenRefused, OnlyAnExpiredOrInvalidToken) {
    const struct {
        unsigned long status;
        const char* body;
        bool refused;
        const char* proves;
    } cases[] = {
        {400, "{\"error\":\"ExpiredToken\",\"message\":\"Token has expired\"}", true, "an access token past its time"},
        {401, "{\"error\":\"ExpiredToken\",\"message\":\"Token has been revoked\"}", true, "a revoked refresh token"},
        {400, "{\"error\":\"InvalidToken\",\"message\":\"Token could not be verified\"}", true, "a token not known"},
        {401, "{\"message\":\"x\",\"error\":\"InvalidToken\"}", true, "any field order"},
        {200, "{\"error\":\"ExpiredToken\"}", false, "a success is no refusal"},
        {403, "{\"error\":\"ExpiredToken\"}", false, "nor is another status"},
        {400, "{\"error\":\"InvalidRequest\",\"message\":\"Record/text must not be longer than 300 graphemes\"}",
         false, "a post the server will not take"},
        {401, "{\"error\":\"AuthMissing\",\"message\":\"Authentication Required\"}", false, "no token sent"},
        {400, "{\"error\":\"ExpiredTokens\"}", false, "only the whole name"},
        {400, "{\"error\":{\"name\":\"ExpiredToken\"}}", false, "a name that is no string"},
        {400, "{\"error\":\"ExpiredToken\"", false, "a body cut short"},
        {400, "", false, "no body"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tokenRefused(c.status, c.body, std::strlen(c.body)), c.refused) << c.proves;
}

}  // namespace
