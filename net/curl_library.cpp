// libcurl is loaded on the first transfer, not at program start: with its
// own dependencies (TLS, LDAP, SSH, Kerberos, IDN) it is a large share of
// what the loader maps before main, and the first window should not wait
// for it. The program calls libcurl's functions by their names; these
// definitions are those names, and forward to the library once loaded.
// A machine without libcurl gets CURLE_FAILED_INIT from every call.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstdarg>
#include <mutex>
#include <string>

#include "base/log.h"
#include "net/curl_easy.h"
#include "platform/processes/system_library.h"

namespace {

struct CurlCalls {
    decltype(&::curl_global_init) globalInit = nullptr;
    decltype(&::curl_easy_init) easyInit = nullptr;
    decltype(&::curl_easy_setopt) easySetopt = nullptr;
    decltype(&::curl_easy_perform) easyPerform = nullptr;
    decltype(&::curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&::curl_easy_strerror) easyStrerror = nullptr;
    decltype(&::curl_slist_append) slistAppend = nullptr;
    decltype(&::curl_slist_free_all) slistFreeAll = nullptr;
};

// The functions, or null when libcurl or one of them is missing.
const CurlCalls* Calls() {
    static CurlCalls calls;
    static bool loaded = false;
    static std::once_flag once;
    std::call_once(once, [] {
        std::string error;
        void* library = zeph::platform::LoadSystemLibrary("libcurl.so.4", error);
        if (library != nullptr) {
            zeph::platform::SymbolFiller filler(library);
            filler.Fill(calls.globalInit, "curl_global_init");
            filler.Fill(calls.easyInit, "curl_easy_init");
            filler.Fill(calls.easySetopt, "curl_easy_setopt");
            filler.Fill(calls.easyPerform, "curl_easy_perform");
            filler.Fill(calls.easyGetinfo, "curl_easy_getinfo");
            filler.Fill(calls.easyCleanup, "curl_easy_cleanup");
            filler.Fill(calls.easyStrerror, "curl_easy_strerror");
            filler.Fill(calls.slistAppend, "curl_slist_append");
            filler.Fill(calls.slistFreeAll, "curl_slist_free_all");
            if (!filler.Missing().empty()) {
                error = "libcurl has no " + filler.Missing();
            }
        }
        loaded = error.empty();
        if (!loaded) {
            zeph::Log("the network library is not available: %s", error.c_str());
        }
    });
    return loaded ? &calls : nullptr;
}

}  // namespace

namespace zeph::net {

bool LoadNetworkLibrary() {
    return Calls() != nullptr;
}

}  // namespace zeph::net

extern "C" {

CURLcode curl_global_init(long flags) {
    const CurlCalls* c = Calls();
    return c != nullptr ? c->globalInit(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init(void) {
    const CurlCalls* c = Calls();
    return c != nullptr ? c->easyInit() : nullptr;
}

// An option's one argument is a long, a pointer (data, text, callback) or
// a curl_off_t, told apart by the option's number range.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    const CurlCalls* c = Calls();
    if (c == nullptr) {
        return CURLE_FAILED_INIT;
    }
    va_list args;
    va_start(args, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        result = c->easySetopt(handle, option, va_arg(args, long));
    } else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) {
        result = c->easySetopt(handle, option, va_arg(args, curl_off_t));
    } else {
        result = c->easySetopt(handle, option, va_arg(args, void*));
    }
    va_end(args);
    return result;
}

CURLcode curl_easy_perform(CURL* handle) {
    const CurlCalls* c = Calls();
    return c != nullptr ? c->easyPerform(handle) : CURLE_FAILED_INIT;
}

// Every piece of information is written through one pointer.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    const CurlCalls* c = Calls();
    if (c == nullptr) {
        return CURLE_FAILED_INIT;
    }
    va_list args;
    va_start(args, info);
    const CURLcode result = c->easyGetinfo(handle, info, va_arg(args, void*));
    va_end(args);
    return result;
}

void curl_easy_cleanup(CURL* handle) {
    if (const CurlCalls* c = Calls()) {
        c->easyCleanup(handle);
    }
}

const char* curl_easy_strerror(CURLcode code) {
    const CurlCalls* c = Calls();
    return c != nullptr ? c->easyStrerror(code) : "the network library is not available";
}

curl_slist* curl_slist_append(curl_slist* list, const char* line) {
    const CurlCalls* c = Calls();
    return c != nullptr ? c->slistAppend(list, line) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
    if (const CurlCalls* c = Calls()) {
        c->slistFreeAll(list);
    }
}

}  // extern "C"
