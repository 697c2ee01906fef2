// HTTPS end to end: `zephctl serve --tls-cert --tls-key` on 127.0.0.1 with
// certificates from a test authority made here, and every kind of transfer
// of the installer against it. A private channel's CA file comes from the
// endpoints table; a bad, expired or misnamed certificate is refused with
// curl code 60 and one log line that says why.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/strings.h"
#include "net/curl_easy.h"
#include "net/downloader.h"
#include "net/endpoints.h"
#include "net/http_request.h"
#include "tests/driver/channel_server.h"
#include "tests/net/net_test_util.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace zeph {
namespace {

namespace fs = std::filesystem;

// Deleter that lets a unique_ptr own an EVP_PKEY and release it with EVP_PKEY_free when the
// pointer goes out of scope.
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// Each call generates a fresh 2048-bit RSA key, so the authority and every server certificate it
// issues have keys of their own.
Key NewKey() {
    return Key(EVP_RSA_gen(2048));
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context carries both issuer and subject so that extensions which refer to either can be
    // resolved; the values are inline, so no configuration database is needed.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    ASSERT_NE(ext, nullptr) << value;
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A certificate for `name` valid from `fromSeconds` to `toSeconds` (from
// now), signed by `issuer` (self-signed when null: an authority).
Cert MakeCert(EVP_PKEY* key, const char* name, const char* altNames, long fromSeconds,
              long toSeconds, X509* issuer, EVP_PKEY* issuerKey, long serial) {
    Cert cert(X509_new());
    // Version value 2 means X.509 v3, the version that extensions require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // X509_gmtime_adj offsets from the current time. The authority's -3600 and 86400 make it valid
    // from an hour ago to a day ahead; two negative offsets, as for "expired", put notAfter in the
    // past.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), fromSeconds);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), toSeconds);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* subject = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
    // With no issuer the certificate names itself as issuer and is signed with its own key, which
    // makes it a root; otherwise the issuer's subject is copied and issuerKey signs.
    X509* signer = issuer != nullptr ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    // Only the root gets CA:TRUE and keyCertSign, which a verifier requires of the certificate
    // that signed the server's. Issued certificates carry only subjectAltName, the names the
    // client compares with the URL's host.
    if (issuer == nullptr) {
        AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(cert.get(), signer, NID_subject_alt_name, altNames);
    }
    // SHA-256 signature; issuerKey is null only for the root, which then signs with its own key.
    X509_sign(cert.get(), issuerKey != nullptr ? issuerKey : key, EVP_sha256());
    return cert;
}

// PEM is the form both the server's --tls-cert and curl's CA file read; a path that cannot be
// opened fails the test at the ASSERT.
void WritePem(const fs::path& path, X509* cert) {
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    PEM_write_X509(f, cert);
    std::fclose(f);
}

// The key is written unencrypted (no cipher, no passphrase), so the server process can load it
// without a prompt.
void WritePem(const fs::path& path, EVP_PKEY* key) {
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
}

// The test authority and three server certificates it signed: a good one
// for 127.0.0.1, an expired one, and one for another host name.
class TestAuthority {
  public:
    // The authority's key and certificate must exist before Issue, because each issued certificate
    // is signed with them; serials 1 to 4 keep every certificate distinct.
    TestAuthority() {
        m_caKey = NewKey();
        m_ca = MakeCert(m_caKey.get(), "Zeph test authority", nullptr, -3600, 86400, nullptr,
                        nullptr, 1);
        WritePem(CaFile(), m_ca.get());
        Issue("good", "IP:127.0.0.1,DNS:localhost", -3600, 86400, 2);
        Issue("expired", "IP:127.0.0.1,DNS:localhost", -7200, -3600, 3);
        Issue("misnamed", "DNS:other.example", -3600, 86400, 4);
    }

    // Every file sits in the authority's temporary directory as ca.pem, <name>.pem and <name>.key.
    fs::path CaFile() const { return m_dir.Path() / "ca.pem"; }
    fs::path CertFile(const std::string& name) const { return m_dir.Path() / (name + ".pem"); }
    fs::path KeyFile(const std::string& name) const { return m_dir.Path() / (name + ".key"); }

  private:
    void Issue(const std::string& name, const char* altNames, long from, long to, long serial) {
        Key key = NewKey();
        Cert cert = MakeCert(key.get(), name.c_str(), altNames, from, to, m_ca.get(), m_caKey.get(),
                             serial);
        WritePem(CertFile(name), cert.get());
        WritePem(KeyFile(name), key.get());
    }

    test::TempDir m_dir;
    Key m_caKey;
    Cert m_ca;
};

// The endpoints table with (or without) the channel's CA file, for the
// handles made while it lives.
class CaFileScope {
  public:
    // Saves the whole endpoints table and installs a copy whose ca_file is the given path; an
    // empty path, as the refusal test passes, stores an empty string. The destructor puts the
    // saved table back, so the change lasts only for the scope and later tests see the original
    // table.
    explicit CaFileScope(const fs::path& caFile) : m_saved(net::GetEndpoints()) {
        net::Endpoints e = m_saved;
        e.ca_file = U16(caFile.string());
        net::SetEndpoints(e);
    }
    ~CaFileScope() { net::SetEndpoints(m_saved); }

  private:
    net::Endpoints m_saved;
};

// True only when a single line contains every part; parts spread over different lines do not
// count. An empty parts list matches any line.
bool AnyLineHas(const test::LogCapture& log, const std::vector<std::string>& parts) {
    for (const auto& line : log.Lines()) {
        bool all = true;
        for (const auto& part : parts) {
            all = all && line.find(part) != std::string::npos;
        }
        if (all) {
            return true;
        }
    }
    return false;
}

TEST(Https, EveryTransferWorksWithThePrivateChannelsAuthority) {
    TestAuthority authority;
    // The server presents the good certificate, and the base URL uses the IP literal that the
    // certificate's IP entry covers.
    test::ChannelServerProcess server({.faults = "",
                                       .tlsCert = authority.CertFile("good").string(),
                                       .tlsKey = authority.KeyFile("good").string()});
    ASSERT_TRUE(server.Started());
    test::ScopedProfile profile;
    // Without this scope the channel's authority is not trusted, which the refusal test's first
    // case shows ends in code 60.
    CaFileScope ca(authority.CaFile());
    const std::string base = "https://127.0.0.1:" + std::to_string(server.Port());

    std::string body;
    EXPECT_EQ(net::HttpGet(U16(base + "/defend/o1/jcqgx.ini"), body), 0);
    EXPECT_NE(body.find("[UiExe]"), std::string::npos);
    // Documents name their server as https too.
    EXPECT_EQ(net::HttpGet(U16(base + "/softmgr_v2/softdetail/1001.json?ver=1"), body), 0);
    // The document embeds absolute URLs, so finding the base followed by "/" checks that the
    // server writes its own https scheme and port into them.
    EXPECT_NE(body.find("\"" + base + "/"), std::string::npos) << body;

    std::string reply;
    // A one-byte POST checks that uploads also go through the TLS settings.
    EXPECT_EQ(net::HttpPost(U16(base + "/c/"), "x", 1, reply), 0);

    int aux = 0;
    // Win names the file as the installer sees it and Host names the same file on the test
    // machine.
    EXPECT_EQ(net::DownloadUrlToFile(U16(base + "/sem/installer/716.png"), profile.Win("716.png"),
                                     aux, nullptr, 0),
              net::DownloadCode::Ok);
    int resultCode = 0;
    // The resumable downloader is a separate transfer path; comparing its file's size with the
    // channel's copy checks that the whole package arrived.
    net::KCurlDownloader resumable;
    EXPECT_EQ(resumable.Download(U16(base + "/sem/installer/ZephSetup_core.exe"),
                                 profile.Win("core.exe"), resultCode, nullptr),
              net::DownloadCode::Ok);
    EXPECT_EQ(fs::file_size(profile.Host("core.exe")),
              fs::file_size(server.Channel() / "sem/installer/ZephSetup_core.exe"));
}

TEST(Https, RefusedCertificatesFailWithCode60AndALogLine) {
    TestAuthority authority;
    // Each case isolates one cause. The good certificate without the CA file fails on its unknown
    // issuer. The expired and misnamed ones are tested with the authority trusted, so only the
    // date or the name fails.
    struct Case {
        const char* cert;
        bool withCaFile;
        const char* reason;  // part of the log line
    } cases[] = {
        {"good", false, "unable to get local issuer certificate"},
        {"expired", true, "certificate has expired"},
        {"misnamed", true, "no alternative certificate subject name matches"},
    };
    // The profile is shared by the cases; pic.png must never appear in any of them.
    test::ScopedProfile profile;
    for (const auto& c : cases) {
        // A server process is started for each case, because its certificate is chosen when it
        // starts.
        test::ChannelServerProcess server({.faults = "",
                                           .tlsCert = authority.CertFile(c.cert).string(),
                                           .tlsKey = authority.KeyFile(c.cert).string()});
        ASSERT_TRUE(server.Started()) << c.cert;
        // In the first case the scope stores an empty CA file.
        const fs::path caFile = c.withCaFile ? authority.CaFile() : fs::path();
        CaFileScope ca(caFile);
        const std::string url =
            "https://127.0.0.1:" + std::to_string(server.Port()) + "/sem/installer/716.png";
        // The capture starts just before the requests, so only this case's log lines are searched.
        test::LogCapture log;
        std::string body;
        // 60 is curl's CURLE_PEER_FAILED_VERIFICATION, and HttpGet returns the curl code itself.
        EXPECT_EQ(net::HttpGet(U16(url), body), 60) << c.cert;
        int aux = 0;
        // The file download reports the refusal as RequestFailed and passes the curl code out
        // through aux.
        EXPECT_EQ(net::DownloadUrlToFile(U16(url), profile.Win("pic.png"), aux, nullptr, 0),
                  net::DownloadCode::RequestFailed)
            << c.cert;
        EXPECT_EQ(aux, 60) << c.cert;
        // A refused transfer must leave no partial file behind.
        EXPECT_FALSE(fs::exists(profile.Host("pic.png"))) << c.cert;
        // The log line must hold both the fixed text naming the URL and the case's reason; on
        // failure the whole captured log is printed.
        EXPECT_TRUE(AnyLineHas(
            log, {"TLS: the server of " + url + " was refused (curl code 60)", c.reason}))
            << c.cert << ": " << testing::PrintToString(log.Lines());
    }
}

}  // namespace
}  // namespace zeph
