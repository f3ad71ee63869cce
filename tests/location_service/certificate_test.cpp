#include "location_service/certificate.h"
#include "location_service/data_dir.h"
#include "tests/support/scratch_dir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <latch>
#include <memory>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace iploc {
namespace {

using test::ScratchDir;

namespace fs = std::filesystem;

// Reads the whole file as bytes. A missing file yields "".
std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Returns only the permission bits. info is zeroed, so a failed stat gives 0 as well as a test
// failure.
unsigned Mode(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 0777;
}

// Verifies `cert` as a TLS client does that has been told to trust it: as a server
// certificate for the address 127.0.0.1.
void ExpectTrustedForLoopback(X509* cert) {
    // The certificate itself is the only trust anchor in the store, so a self-signed certificate
    // verifies only if it is well formed for this use.
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), &X509_STORE_free);
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(),
                                                                            &X509_STORE_CTX_free);
    ASSERT_TRUE(store && context);
    ASSERT_EQ(X509_STORE_add_cert(store.get(), cert), 1);
    ASSERT_EQ(X509_STORE_CTX_init(context.get(), store.get(), cert, nullptr), 1);
    ASSERT_EQ(X509_STORE_CTX_set_purpose(context.get(), X509_PURPOSE_SSL_SERVER), 1);
    ASSERT_EQ(X509_VERIFY_PARAM_set1_ip_asc(X509_STORE_CTX_get0_param(context.get()), "127.0.0.1"), 1);
    EXPECT_EQ(X509_verify_cert(context.get()), 1)
        << X509_verify_cert_error_string(X509_STORE_CTX_get_error(context.get()));
}

TEST(ServiceCertificate, MakesSelfSignedCertificateForLoopbackOnce) {
    ScratchDir temp;
    const fs::path dir = temp.path() / "data" / "nested";
    std::string error;
    const auto made = EnsureCertificate(dir, error);
    ASSERT_TRUE(made) << error;
    EXPECT_TRUE(made->created);
    EXPECT_EQ(made->certificate, dir / "cert.pem");
    EXPECT_EQ(made->key, dir / "key.pem");
    EXPECT_EQ(Mode(made->key), 0600u);
    EXPECT_TRUE(CheckCertificate(*made, error)) << error;

    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(made->certificate.c_str(), "r"), &BIO_free);
    ASSERT_TRUE(bio);
    std::unique_ptr<X509, decltype(&X509_free)> cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr),
                                                     &X509_free);
    ASSERT_TRUE(cert);
    ExpectTrustedForLoopback(cert.get());
    // The certificate must also match the host name localhost.
    EXPECT_EQ(X509_check_host(cert.get(), "localhost", 0, 0, nullptr), 1);
    // Valid now and for (nearly) ten years.
    EXPECT_LT(X509_cmp_current_time(X509_get0_notBefore(cert.get())), 0);
    int days = 0, seconds = 0;
    // With a null start time, ASN1_TIME_diff measures from now to notAfter, so days counts the
    // validity that remains.
    ASSERT_EQ(ASN1_TIME_diff(&days, &seconds, nullptr, X509_get0_notAfter(cert.get())), 1);
    EXPECT_GT(days, 9 * 365);

    const std::string certText = Contents(made->certificate);
    const std::string keyText = Contents(made->key);
    const auto again = EnsureCertificate(dir, error);
    ASSERT_TRUE(again) << error;
    EXPECT_FALSE(again->created);
    EXPECT_EQ(Contents(again->certificate), certText);
    EXPECT_EQ(Contents(again->key), keyText);
    // Exactly two entries, the certificate and the key, show that no temporary file was left
    // behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2) << "no temporary left";
}

// In each of five fresh directories, six threads are released together by a latch so their first
// calls race. All six must succeed, exactly one must report creation, and the surviving pair must
// match.
TEST(ServiceCertificate, ServicesStartingTogetherInANewDirectoryMakeOnePair) {
    ScratchDir temp;
    for (int round = 0; round < 5; ++round) {
        const fs::path dir = temp.path() / std::to_string(round);
        std::vector<std::optional<CertificateFiles>> results(6);
        std::vector<std::string> errors(results.size());
        {
            std::latch together(static_cast<std::ptrdiff_t>(results.size()));
            std::vector<std::thread> services;
            for (std::size_t i = 0; i < results.size(); ++i) {
                services.emplace_back([&, i] {
                    together.arrive_and_wait();
                    results[i] = EnsureCertificate(dir, errors[i]);
                });
            }
            for (std::thread& service : services)
                service.join();
        }
        int made = 0;
        for (std::size_t i = 0; i < results.size(); ++i) {
            ASSERT_TRUE(results[i]) << errors[i];
            made += results[i]->created ? 1 : 0;
        }
        EXPECT_EQ(made, 1);
        std::string error;
        EXPECT_TRUE(CheckCertificate(*results[0], error)) << error;
    }
}

// Deleting only the certificate makes the next call regenerate both files, so the key changes too.
TEST(ServiceCertificate, RemakesBothFilesWhenOneIsMissing) {
    ScratchDir temp;
    std::string error;
    const auto made = EnsureCertificate(temp.path(), error);
    ASSERT_TRUE(made) << error;
    const std::string oldKey = Contents(made->key);
    fs::remove(made->certificate);
    const auto remade = EnsureCertificate(temp.path(), error);
    ASSERT_TRUE(remade) << error;
    EXPECT_TRUE(remade->created);
    EXPECT_NE(Contents(remade->key), oldKey);
    EXPECT_TRUE(CheckCertificate(*remade, error)) << error;
}

TEST(ServiceCertificate, CheckNamesUnusableFiles) {
    ScratchDir temp;
    std::string error;
    const auto first = EnsureCertificate(temp.path() / "a", error);
    const auto second = EnsureCertificate(temp.path() / "b", error);
    ASSERT_TRUE(first && second) << error;

    // A certificate paired with another directory's key is rejected as a mismatch.
    EXPECT_FALSE(CheckCertificate({first->certificate, second->key}, error));
    EXPECT_NE(error.find("does not belong to the certificate"), std::string::npos) << error;

    std::ofstream(first->certificate) << "not a certificate\n";
    EXPECT_FALSE(CheckCertificate(*first, error));
    // rfind with position 0 returning 0 checks that the error starts with this text, here followed
    // by the certificate's path.
    EXPECT_EQ(error.rfind("cannot read the certificate " + first->certificate.string(), 0), 0u) << error;

    EXPECT_FALSE(CheckCertificate({second->certificate, temp.path() / "missing.pem"}, error));
    EXPECT_EQ(error.rfind("cannot read the key", 0), 0u) << error;
}

TEST(ServiceCertificate, ReportsADataDirectoryThatCannotBeMade) {
    ScratchDir temp;
    // A regular file sitting where a directory is needed makes directory creation fail.
    std::ofstream(temp.path() / "file") << "x";
    std::string error;
    EXPECT_FALSE(EnsureCertificate(temp.path() / "file" / "sub", error));
    EXPECT_EQ(error.rfind("cannot create the data directory", 0), 0u) << error;
}

// The lookup function stands in for the environment. An absolute XDG_DATA_HOME is used as the
// base. A relative, empty or unset one falls back to HOME/.local/share, and an empty or unset HOME
// gives no directory.
TEST(ServiceDataDir, FollowsTheXdgRules) {
    const struct {
        const char* xdgDataHome;
        const char* home;
        const char* expected; // nullptr = none
    } cases[] = {
        {"/xdg", "/home/u", "/xdg/iploc-service"},
        {"relative", "/home/u", "/home/u/.local/share/iploc-service"},
        {"", "/home/u", "/home/u/.local/share/iploc-service"},
        {nullptr, "/home/u", "/home/u/.local/share/iploc-service"},
        {nullptr, "", nullptr},
        {nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const auto dir = DefaultDataDir([&](const char* name) {
            return std::string_view(name) == "XDG_DATA_HOME" ? c.xdgDataHome : c.home;
        });
        if (c.expected) {
            EXPECT_EQ(dir, fs::path(c.expected));
        } else {
            EXPECT_EQ(dir, std::nullopt);
        }
    }
}

} // namespace
} // namespace iploc
