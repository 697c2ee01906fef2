// Opening and parsing a signed configuration of about 200 KB, the largest a
// channel sends, against a reference that only runs the two libraries it is
// made of (the RSA public operation on every block, and tinyxml2 on the
// text) with no model built. The ratio of the two is the figure to watch.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <stdlib.h>
#include <tinyxml2.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/format.h"
#include "net/endpoints.h"
#include "platform/machine/profile.h"
#include "rules/install_config.h"

namespace {

// Many trynos of several packages, check items with leaves, variables and
// run items: the shape of a real document, grown to `bytes`.
std::string LargeDocument(size_t bytes) {
    std::string checks;
    std::string trynos;
    // The loop grows both sections together and stops once their combined size reaches `bytes`, so
    // the last item pair overshoots slightly; the wrapper returned below adds a few hundred bytes
    // more. With `bytes` of 0 no items are made at all.
    for (int i = 1; checks.size() + trynos.size() < bytes; ++i) {
        // The X delimiter is needed because this text holds `)"` inside the value expression,
        // which would end a plain raw string early.
        checks += zeph::Format(
            R"X(<item id="%d" name="check %d" value="1&amp;~2|(3&amp;4)">)X"
            R"(<leaf id="1" mode="reg" mainkey="hklm" subkey="SOFTWARE\Vendor%d" keyname="Path" wow64="0" keytype="1"/>)"
            R"(<leaf id="2" mode="service" name="Service%d"/>)"
            R"(<leaf id="3" mode="fullpathfile" path="C:\Program Files\Vendor%d\" name="app.exe"/>)"
            R"(<leaf id="4" mode="osversion" versionvalue="20"/></item>)"
            "\n",
            i, i, i, i, i);
        trynos += zeph::Format(
            R"(<tryno id="%d" version="3" Interval="7" condition="%d|~%d" softname="Zeph %d">)", i,
            i, i + 1, i);
        for (int f = 0; f < 3; ++f) {
            trynos += zeph::Format(
                R"(<dlfile url="http://dl.example.com/zeph/%d/setup_%d.exe" md5="0123456789abcdef0123456789abcdef")"
                R"( moduletype="exe" path="%%TEMP%%\zeph_%d_????.exe" param="/S -rs:%d" downloadtype="http")"
                R"( title="Zeph package %d" sd="1" downloadtime="600" abtestrange="1,100" condition="%d"/>)"
                "\n",
                i, f, f, f, f, i);
        }
        trynos += "</tryno>\n";
    }
    // The variable section defines InstDir, which the run item reads back through `%#InstDir%`, so
    // those paths are exercised too.
    return R"(<?xml version="1.0" encoding="utf-8"?><root><variable>)"
           R"(<item mode="regfile" name="InstDir" mainkey="hklm" subkey="SOFTWARE\Tarnwell\Antivirus" keyname="ProgramPath"/>)"
           "</variable><check>\n" +
           checks + R"(</check><install><company id="222" version="5">)" + "\n" + trynos +
           R"(</company></install><run><item path="%#InstDir%\zephtray.exe" condition="1" param="-auto"/></run></root>)";
}

// Built once by Data() and shared by every benchmark below, so key generation, document building
// and encoding stay outside all timed loops.
struct Fixture {
    Fixture() {
        char pattern[] = "/tmp/zeph-bench-XXXXXX";
        // When the temporary folder cannot be made, no profile is set and the destructor's
        // remove_all gets an empty path.
        if (mkdtemp(pattern) != nullptr) {
            folder = pattern;
            zeph::platform::SetCurrentProfile(zeph::platform::Profile::Open(folder + "/prefix"));
        }
        zeph::net::SetEndpoints(zeph::net::Endpoints{});
        // A 1024-bit key gives 128-byte RSA blocks, the block size the reference loop below steps
        // by.
        key = zeph::RsaKey::Generate(1024).value();
        // Round-tripping through the public PEM leaves a key with only the public half, as a
        // client would hold.
        publicKey = zeph::RsaKey::FromPem(key.PublicPem()).value();
        text = LargeDocument(200 * 1024);
        body = zeph::EncodeSignedDocument(text, key).value();
    }

    ~Fixture() {
        zeph::platform::SetCurrentProfile(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    std::string folder;
    zeph::RsaKey key;
    zeph::RsaKey publicKey;
    std::string text;
    std::string body;
};

const Fixture& Data() {
    static const Fixture fixture;
    return fixture;
}

void BM_LoadSignedConfiguration(benchmark::State& state) {
    const Fixture& data = Data();
    for (auto _ : state) {
        // A fresh manager each iteration, so nothing parsed in an earlier pass is reused.
        zeph::KInstallConfigMgr config;
        config.SetPublicKey(data.publicKey);
        if (config.LoadFromBody(data.body) != zeph::ConfigResult::Ok) {
            state.SkipWithError("the document does not load");
            // SkipWithError does not end the loop by itself; the break does.
            break;
        }
        benchmark::DoNotOptimize(config.GetCompany());
    }
    // Throughput counts the encoded body, while document_kb reports the size of the plain XML
    // text.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.body.size()));
    state.counters["document_kb"] = static_cast<double>(data.text.size()) / 1024.0;
}
BENCHMARK(BM_LoadSignedConfiguration)->Unit(benchmark::kMillisecond);

void BM_DecodeOnly(benchmark::State& state) {
    const Fixture& data = Data();
    for (auto _ : state) {
        benchmark::DoNotOptimize(zeph::DecodeConfigBody(data.body, data.publicKey));
    }
}
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond);

void BM_ParseOnly(benchmark::State& state) {
    const Fixture& data = Data();
    for (auto _ : state) {
        zeph::KInstallConfigMgr config;
        benchmark::DoNotOptimize(config.ParseInstallConfig(data.text));
    }
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

// The reference: the same Base64 decoding, public-key operations and XML
// parse, straight through the libraries.
void BM_ReferenceLibrariesOnly(benchmark::State& state) {
    const Fixture& data = Data();
    // The key stays owned by the fixture and is never freed here; only the context made from it is
    // freed each pass.
    EVP_PKEY* pkey = static_cast<EVP_PKEY*>(data.publicKey.Native());
    for (auto _ : state) {
        const std::vector<uint8_t> bytes = zeph::Base64Decode(data.body);
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(pkey, nullptr);
        EVP_PKEY_verify_recover_init(ctx);
        EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
        std::string text;
        unsigned char out[128];
        // Each 128-byte block is recovered on its own; with PKCS#1 v1.5 padding a block carries at
        // most 117 bytes of text, so about 200 KB of text needs roughly 1,750 blocks.
        for (size_t offset = 0; offset < bytes.size(); offset += 128) {
            // Reset for every block because EVP_PKEY_verify_recover overwrites it with the length
            // it recovered.
            size_t length = sizeof out;
            EVP_PKEY_verify_recover(ctx, out, &length, bytes.data() + offset, 128);
            text.append(reinterpret_cast<const char*>(out), length);
        }
        EVP_PKEY_CTX_free(ctx);
        tinyxml2::XMLDocument document;
        // The parse result is only kept from being optimised away; no tree is walked and no model
        // is built, which is what separates this from BM_LoadSignedConfiguration.
        benchmark::DoNotOptimize(document.Parse(text.data(), text.size()));
    }
}
BENCHMARK(BM_ReferenceLibrariesOnly)->Unit(benchmark::kMillisecond);

}  // namespace
