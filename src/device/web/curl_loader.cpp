// libcurl is opened on the first web request rather than when the process starts: with TLS and
// the protocols it brings, it is a good third of the libraries a start would load, and a command
// that makes no request (--help, prefs, most autoplay runs) never pays for it. These are the
// libcurl calls curl_web.cpp makes, each looked up once in the library and forwarded.
#define CURL_DISABLE_TYPECHECK  // the checking macros would rename the definitions below
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <mutex>
#include <string>

namespace {

void* library() {
    static void* handle = [] {
        void* h = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        return h;
    }();
    return handle;
}

// The library's own definition (a lookup in its handle never finds these forwarders).
template <class F>
F* real(const char* name) {
    void* h = library();
    return h ? reinterpret_cast<F*>(dlsym(h, name)) : nullptr;
}

// What curl_easy_strerror says when the library itself is missing.
const char* missing() {
    static const std::string why = std::string("libcurl.so.4 cannot be loaded: ") + [] {
        const char* e = dlerror();
        return e ? e : "not found";
    }();
    return why.c_str();
}

// Every option and information value curl_web.cpp passes (a long, a curl_off_t, a pointer or a
// function pointer) is one machine word, passed as a pointer is on the 64-bit systems this builds
// for, so the variadic value is forwarded as one.
static_assert(sizeof(long) == sizeof(void*) && sizeof(curl_off_t) == sizeof(void*));

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
    static auto* f = real<decltype(curl_global_init)>("curl_global_init");
    return f ? f(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init() {
    static auto* f = real<decltype(curl_easy_init)>("curl_easy_init");
    return f ? f() : nullptr;
}

void curl_easy_cleanup(CURL* e) {
    static auto* f = real<decltype(curl_easy_cleanup)>("curl_easy_cleanup");
    if (f) f(e);
}

// libcurl's prototypes end their fixed arguments in an enum, which clang warns va_start about; its
// values are ints and reach here as ints do.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wvarargs"

CURLcode curl_easy_setopt(CURL* e, CURLoption option, ...) {
    static auto* f = real<CURLcode(CURL*, CURLoption, ...)>("curl_easy_setopt");
    if (!f) return CURLE_FAILED_INIT;
    va_list ap;
    va_start(ap, option);
    void* value = va_arg(ap, void*);
    va_end(ap);
    return f(e, option, value);
}

CURLcode curl_easy_getinfo(CURL* e, CURLINFO info, ...) {
    static auto* f = real<CURLcode(CURL*, CURLINFO, ...)>("curl_easy_getinfo");
    if (!f) return CURLE_FAILED_INIT;
    va_list ap;
    va_start(ap, info);
    void* out = va_arg(ap, void*);
    va_end(ap);
    return f(e, info, out);
}

#pragma GCC diagnostic pop

const char* curl_easy_strerror(CURLcode code) {
    static auto* f = real<decltype(curl_easy_strerror)>("curl_easy_strerror");
    return f ? f(code) : missing();
}

CURLM* curl_multi_init() {
    static auto* f = real<decltype(curl_multi_init)>("curl_multi_init");
    return f ? f() : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* m) {
    static auto* f = real<decltype(curl_multi_cleanup)>("curl_multi_cleanup");
    return f ? f(m) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_add_handle(CURLM* m, CURL* e) {
    static auto* f = real<decltype(curl_multi_add_handle)>("curl_multi_add_handle");
    return f ? f(m, e) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_remove_handle(CURLM* m, CURL* e) {
    static auto* f = real<decltype(curl_multi_remove_handle)>("curl_multi_remove_handle");
    return f ? f(m, e) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_perform(CURLM* m, int* running) {
    static auto* f = real<decltype(curl_multi_perform)>("curl_multi_perform");
    return f ? f(m, running) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_poll(CURLM* m, struct curl_waitfd extra[], unsigned extra_count, int timeout_ms, int* ret) {
    static auto* f = real<decltype(curl_multi_poll)>("curl_multi_poll");
    return f ? f(m, extra, extra_count, timeout_ms, ret) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_wakeup(CURLM* m) {
    static auto* f = real<decltype(curl_multi_wakeup)>("curl_multi_wakeup");
    return f ? f(m) : CURLM_BAD_HANDLE;
}

CURLMsg* curl_multi_info_read(CURLM* m, int* left) {
    static auto* f = real<decltype(curl_multi_info_read)>("curl_multi_info_read");
    return f ? f(m, left) : nullptr;
}

}  // extern "C"
