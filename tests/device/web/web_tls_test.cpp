// TLS verification is on: an https server on loopback with a certificate nobody vouches for is
// refused, with an error that says so and no body.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/web.h"
#include "support/engine_fixture.h"

namespace gs::testing {
namespace {

// Owns a key and a certificate signed with that same key, for a server on 127.0.0.1. Dates and
// name are made right, so the missing trust is what remains to refuse. It must outlive the server
// that is given its pointers.
struct SelfSigned {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    SelfSigned() {
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Valid from a minute ago, so a small clock difference cannot make it "not yet valid".
        X509_gmtime_adj(X509_getm_notBefore(cert), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                                   -1, 0);
        // Issuer equal to subject is what makes it self-signed.
        X509_set_issuer_name(cert, name);
        // Comes last, because the signature covers every field set above.
        X509_sign(cert, key, EVP_sha256());
    }
    ~SelfSigned() {
        // The certificate holds its own reference to the key, so both are freed.
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

TEST_F(EngineTest, AnHttpsServerWithAnUntrustedCertificateIsRefused) {
    SelfSigned id;
    httplib::SSLServer server(id.cert, id.key);
    ASSERT_TRUE(server.is_valid());
    server.set_keep_alive_max_count(1);
    bool served = false;
    server.Get("/secret", [&](const httplib::Request&, httplib::Response& res) {
        served = true;
        res.set_content("should not be read", "text/plain");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread t([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/secret";
    web::Request r = web::get(url);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!r.done() && std::chrono::steady_clock::now() < end) frames(1);
    // Stop and join come before the ASSERT: returning with the thread still joinable would end the
    // whole program.
    server.stop();
    t.join();
    ASSERT_TRUE(r.done());
    EXPECT_EQ(r.error(), "GET " + url + ": the server's TLS certificate is not trusted");
    EXPECT_EQ(r.text(), "");
    // Refusal happens in the handshake, before the request is sent.
    EXPECT_FALSE(served);
}

}  // namespace
}  // namespace gs::testing
