// The real iploc with IPLOC_SERVICE_HOST unset: it starts the iploc-service beside it on the
// build's default host. These tests use that one fixed port, so CTest runs them one at a time
// (RESOURCE_LOCK), and each stops the service it left behind.
#include "app/detached_process.h"
#include "app/local_service_parts.h"
#include "app/settings.h"
#include "tests/app/child_process.h"
#include "tests/app/detached_services.h"
#include "tests/app/workbook_files.h"

#include <gtest/gtest.h>

namespace iploc::test {
namespace {

namespace fs = std::filesystem;

class OnDemandTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::optional<ServiceEndpoint> endpoint = LocalEndpoint(DefaultServiceHost());
        ASSERT_TRUE(endpoint) << "the build's default host is not on this machine: " << DefaultServiceHost();
        endpoint_ = *endpoint;
        if (Listens(endpoint_))
            GTEST_SKIP() << "something already listens on " << DefaultServiceHost()
                         << "; these tests need the build's default port free";
    }
    void TearDown() override { StopProcesses(ProcessesWithArgument(DataDirectory().string())); }

    // The service's data directory as iploc works it out from XDG_DATA_HOME.
    fs::path DataDirectory() const { return home_.path() / "data" / "iploc-service"; }

    // `program` with HOME and XDG_DATA_HOME in the scratch folder and IPLOC_SERVICE_HOST unset
    // (an empty value counts as unset), or set to `host`.
    RunResult Run(const fs::path& program, const std::vector<std::string>& args,
                  const std::string& host = "") const {
        std::vector<std::string> argv{program.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProgram(
            argv, {"HOME=" + home_.path().string(), "XDG_DATA_HOME=" + (home_.path() / "data").string(),
                   "IPLOC_HOME=" + (home_.path() / "program").string(), "IPLOC_SERVICE_HOST=" + host});
    }

    ScratchDir home_;
    ServiceEndpoint endpoint_;
};

TEST_F(OnDemandTest, ALookupStartsTheServiceBesideIplocOnTheDefaultHost) {
    const RunResult first = Run(BinDir() / "iploc", {"lookup", "8.8.8.8"});
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "美国Level3\n");
    const std::vector<int> services = ProcessesWithArgument(DataDirectory().string());
    ASSERT_EQ(services.size(), 1u);

    // The next lookups use the same service.
    const RunResult ipv6 = Run(BinDir() / "iploc", {"lookup", "2001:4860:4860::8888"});
    EXPECT_EQ(ipv6.status, 0) << ipv6.err;
    EXPECT_EQ(ipv6.out, "美国\n");
    EXPECT_EQ(ProcessesWithArgument(DataDirectory().string()), services);
    EXPECT_NE(ReadFile(DataDirectory() / "iploc-service.log").find("listening on https://"),
              std::string::npos);
}

TEST_F(OnDemandTest, AHostNamedInTheEnvironmentIsNeverStartedAndCountNeedsNoService) {
    const RunResult lookup = Run(BinDir() / "iploc", {"lookup", "8.8.8.8"}, DefaultServiceHost());
    EXPECT_EQ(lookup.status, 1);
    EXPECT_NE(lookup.err.find("没有应答"), std::string::npos) << lookup.err;
    const RunResult count = Run(BinDir() / "iploc", {"count"});
    EXPECT_EQ(count.status, 0) << count.err;
    EXPECT_FALSE(Listens(endpoint_));
    EXPECT_FALSE(fs::exists(DataDirectory()));
}

TEST_F(OnDemandTest, WithoutTheServiceBesideItLookupAndBatchSayOnceWhatFailed) {
    const fs::path lone = home_.path() / "lone" / "iploc";
    fs::create_directories(lone.parent_path());
    fs::copy_file(BinDir() / "iploc", lone);
    const std::string expected =
        "iploc: 位置服务无法启动：找不到程序 " + (lone.parent_path() / "iploc-service").string() + "\n";

    const RunResult lookup = Run(lone, {"lookup", "8.8.8.8"});
    EXPECT_EQ(lookup.status, 1);
    EXPECT_EQ(lookup.err, expected);
    EXPECT_EQ(lookup.out, "");

    const fs::path workbook = home_.path() / "addresses.xlsx";
    WriteColumnA(workbook, {"8.8.8.8", "1.1.1.1"});
    const RunResult batch = Run(lone, {"batch", workbook.string()});
    EXPECT_EQ(batch.status, 1);
    EXPECT_EQ(batch.err, expected);
    EXPECT_EQ(Run(lone, {"count"}).out, "当前数据库共0个数据\n");
}

} // namespace
} // namespace iploc::test
