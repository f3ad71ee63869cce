// The parts of a lookup that need no service: the request address, Retry-After, the shared
// back-off and the bounded memory of answers.
#include "app/answer_memory.h"
#include "app/back_off.h"
#include "app/service_lookup.h"
#include "text/encoding.h"

#include <gtest/gtest.h>
#include <map>

namespace iploc {
namespace {

using namespace std::chrono_literals;
using Clock = SharedBackOff::Clock;

TEST(RequestUrl, EncodesEverythingButUnreservedCharactersAsUtf8) {
    const Text prefix = "https://h/json?ip=";
    struct Case {
        Text address;
        const char* encoded;
    } cases[] = {
        {"1.2.3.4", "1.2.3.4"},
        {"aZ09-._~", "aZ09-._~"},
        {"", ""},
        {"#N/A", "%23N%2FA"},
        {"a&ip=8.8.8.8", "a%26ip%3D8.8.8.8"},
        {"1.5E+20", "1.5E%2B20"},
        {" 1.1.1.1\t", "%201.1.1.1%09"},
        {"%41?x", "%2541%3Fx"},
        {Utf8ToText("中\u3000"), "%E4%B8%AD%E3%80%80"},
        {Text("a\0b", 3), "a%00b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RequestUrl(prefix, c.address), prefix + c.encoded) << c.address;
}

TEST(ParseRetryAfter, SecondsOrAnHttpDate) {
    const auto now = std::chrono::system_clock::from_time_t(1445412480); // Wed, 21 Oct 2015 07:28:00 GMT
    const std::map<std::string, std::optional<std::chrono::seconds>> cases{
        {"0", 0s},
        {"120", 120s},
        {"Wed, 21 Oct 2015 07:28:30 GMT", 30s},
        {"Wed, 21 Oct 2015 07:00:00 GMT", 0s}, // a date in the past: go at once
        {"-5", std::nullopt},
        {"1.5", std::nullopt},
        {"soon", std::nullopt},
        {"", std::nullopt},
        {"Wed, 21 Foo 2015 07:28:30 GMT", std::nullopt},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(ParseRetryAfter(value, now), expected) << value;
}

TEST(RetryPause, TwoHundredMillisecondsFiveTimesThenDoublingUpToThirtySeconds) {
    const std::map<int, std::chrono::milliseconds> expected{
        {1, 200ms},    {5, 200ms},    {6, 400ms},     {7, 800ms},        {10, 6400ms},
        {12, 25600ms}, {13, 30000ms}, {100, 30000ms}, {1000000, 30000ms}};
    for (const auto& [failures, pause] : expected)
        EXPECT_EQ(RetryPause(failures), pause) << failures;
}

TEST(SharedBackOff, AFailurePausesEveryoneThenOneProbeGoes) {
    SharedBackOff backOff;
    const Clock::time_point t0 = Clock::now();
    EXPECT_TRUE(backOff.MayStart(t0));
    // Three requests in flight; the first to fail starts the pause.
    const auto a = backOff.Start(), b = backOff.Start(), c = backOff.Start();
    EXPECT_EQ(backOff.Failed(a, t0, std::nullopt), 200ms);
    // The others were sent before the pause began: their failure does not deepen it, their
    // success does not end it.
    EXPECT_EQ(backOff.Failed(b, t0 + 10ms, std::nullopt), std::nullopt);
    backOff.Succeeded(c);
    EXPECT_TRUE(backOff.BackingOff());
    EXPECT_FALSE(backOff.MayStart(t0 + 199ms));
    EXPECT_EQ(backOff.ResumeAt(), t0 + 200ms);
    // After the pause one probe goes, alone.
    ASSERT_TRUE(backOff.MayStart(t0 + 200ms));
    const auto probe = backOff.Start();
    EXPECT_TRUE(probe.probe);
    EXPECT_FALSE(backOff.MayStart(t0 + 300ms));
    EXPECT_EQ(backOff.ResumeAt(), std::nullopt);
    // A failed probe deepens the pause; a good one ends it.
    EXPECT_EQ(backOff.Failed(probe, t0 + 300ms, std::nullopt), 200ms);
    const auto second = backOff.Start();
    backOff.Succeeded(second);
    EXPECT_FALSE(backOff.BackingOff());
    EXPECT_TRUE(backOff.MayStart(t0 + 300ms));
}

TEST(SharedBackOff, RetryAfterSetsThePauseCappedAtTheLongest) {
    SharedBackOff backOff;
    const Clock::time_point t0 = Clock::now();
    const auto a = backOff.Start(), b = backOff.Start();
    EXPECT_EQ(backOff.Failed(a, t0, 3s), 3s);
    // A request in flight that asks for longer lengthens the pause.
    EXPECT_EQ(backOff.Failed(b, t0, 10s), std::nullopt);
    EXPECT_EQ(backOff.ResumeAt(), t0 + 10s);
    const auto probe = backOff.Start();
    EXPECT_EQ(backOff.Failed(probe, t0 + 10s, 1h), kLongestPause);
    EXPECT_EQ(backOff.ResumeAt(), t0 + 10s + kLongestPause);
}

TEST(AnswerMemory, ForgetsTheOldestOnceFull) {
    AnswerMemory memory(2);
    memory.Remember("a", {{"A"}, false, {}});
    memory.Remember("b", {{}, true, "400 Bad Request"});
    memory.Remember("a", {{"other"}, false, {}}); // known already: kept as it was, still the oldest
    ASSERT_NE(memory.Find("a"), nullptr);
    EXPECT_EQ(memory.Find("a")->values[0], "A");
    EXPECT_TRUE(memory.Find("b")->refused);
    EXPECT_EQ(memory.Find("b")->reason, "400 Bad Request");
    memory.Remember("c", {{"C"}, false, {}});
    EXPECT_EQ(memory.Find("a"), nullptr);
    EXPECT_NE(memory.Find("b"), nullptr);
    EXPECT_NE(memory.Find("c"), nullptr);
    EXPECT_EQ(memory.size(), 2u);
}

} // namespace
} // namespace iploc
